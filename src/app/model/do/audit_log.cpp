#include "app/model/do/audit_log.h"

namespace model {

const FieldTable<AuditLog>& AuditLog::Fields() {
  // The list is read newest first, filtered by operation (exactly) and by name (a part of it,
  // which no index serves).
  static const FieldTable<AuditLog> table = TableFields<AuditLog>({
      {"user_id", "user_id", &AuditLog::UserId, "integer", kQuoted},
      {"user_name", "user_name", &AuditLog::UserName, "text"},
      {"address", "address", &AuditLog::Address, "text"},
      {"action", "action", &AuditLog::Action, "text", kIndexed},
      {"kind", "kind", &AuditLog::Kind, "text"},
      {"record_table", "record_table", &AuditLog::RecordTable, "text"},
      {"record_id", "record_id", &AuditLog::RecordId, "integer", kQuoted},
      {"fields", "fields", &AuditLog::Changes, "text"},
  });
  return table;
}

}  // namespace model
