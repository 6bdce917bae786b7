// The audit log handler.
#include "app/controller/api/audit_api.h"

#include "app/controller/api/answers.h"
#include "app/service/audit_log.h"

namespace audit_api {

void ListAuditLog(http::Context& ctx) {
  // Both filters fall back to an empty string when the query lacks them; the page callback
  // captures the filter by reference, so every page read uses the same filter.
  const audit_service::AuditFilter filter{ctx.Req().QueryOr("user", ""), ctx.Req().QueryOr("action", "")};
  controller::AnswerPage(ctx, [&](std::int64_t page, std::int64_t limit) {
    return audit_service::PageAuditLog(page, limit, filter);
  });
}

}  // namespace audit_api
