#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// One administrator write to one record, stored in the transaction of the write itself:
/// who (account and name at the time), from which client address, by which operation, the
/// record (table and ID), whether it was inserted, updated or deleted, and the fields as
/// before → after in JSON text (a secret field only as changed). CreatedAt is when. Rows are
/// only added; the write's own statements change them while its transaction is open.
/// A plain value; not shared between threads.
struct AuditLog : BaseRecord {
  std::uint64_t UserId = 0;
  std::string UserName;
  std::string Address;
  std::string Action;
  std::string Kind;  // "insert", "update" or "delete"
  std::string RecordTable;
  std::uint64_t RecordId = 0;
  std::string Changes;  // {"column": {"before": v, "after": v}} or {"column": {"changed": true}}

  static constexpr std::string_view kTableName = "audit_logs";
  static const FieldTable<AuditLog>& Fields();
};

}  // namespace model
