#pragma once
#include "http/context.h"

// The page handler of the audit log; the administrator guard in front of it is set by the
// route table. Stateless; safe from any thread.
namespace audit_view {

/// The audit log page ("audit_log_html"), which reads its entries from "/api/audit/list".
void AuditLog(http::Context& ctx);

}  // namespace audit_view
