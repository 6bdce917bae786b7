#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "app/model/dto/page_datas.h"
#include "app/model/record_sql.h"

// Reading the audit log, which the record layer writes (model/audit.h). Stateless; safe from
// any thread.
namespace audit_service {

/// Which entries a page shows: those whose actor's name contains `user` (letter case counts,
/// as in account names) and whose operation is `action` exactly; an empty text filters nothing.
/// A plain value.
struct AuditFilter {
  std::string user;
  std::string action;
};

/// Page `page` of `limit` entries (the paging of the other lists) among those `filter` lets
/// through, newest first, each in its record's JSON form with "fields" as a JSON object.
/// Count: every entry the filter lets through.
std::pair<model::PageDatas, model::DbResult> PageAuditLog(std::int64_t page, std::int64_t limit,
                                                          const AuditFilter& filter);

}  // namespace audit_service
