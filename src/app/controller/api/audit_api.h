#pragma once
#include "http/context.h"

// The JSON handler of the audit log (administrators). Stateless; safe from any thread.
namespace audit_api {

/// GET "/api/audit/list?page=&limit=&user=&action=": the paged envelope of the entries, newest
/// first; "user" keeps those whose actor's name contains it, "action" those of that operation.
/// Paging as in the other lists; "数据获取错误" when the log cannot be read.
void ListAuditLog(http::Context& ctx);

}  // namespace audit_api
