// Reading the audit log.
#include "app/service/audit_log.h"

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include "app/model/do/audit_log.h"
#include "app/model/record_layer.h"
#include "app/service/paging.h"

namespace audit_service {

std::pair<model::PageDatas, model::DbResult> PageAuditLog(std::int64_t page, std::int64_t limit,
                                                          const AuditFilter& filter) {
  model::Query<model::AuditLog> query = model::Table<model::AuditLog>();
  // instr, not LIKE: a "%" or "_" in the name looked for is a character like any other.
  if (!filter.user.empty()) query.Where("instr(user_name, ?) > 0", filter.user);
  if (!filter.action.empty()) query.Where("action = ?", filter.action);
  model::PageDatas result;
  query.Count(result.Count);  // a failed count only leaves the total 0
  std::vector<model::AuditLog> entries;
  model::DbResult read =
      query.Order("id DESC").Offset(user_service::PageOffset(page, limit)).Limit(limit).Find(entries);
  boost::json::array rows;
  rows.reserve(entries.size());
  for (const model::AuditLog& entry : entries) {
    boost::json::object object = model::ToJson(entry);
    boost::system::error_code unreadable;
    boost::json::value fields = boost::json::parse(entry.Changes, unreadable);
    object["fields"] = unreadable ? boost::json::value(boost::json::object()) : std::move(fields);
    rows.push_back(std::move(object));
  }
  result.Datas = std::move(rows);
  return {std::move(result), std::move(read)};
}

}  // namespace audit_service
