/*
 * Renders the audit log page from its template, with no values.
 */
#include "app/controller/view/audit_view.h"

#include "app/controller/view/page_render.h"

namespace audit_view {

void AuditLog(http::Context& ctx) { page_render::RenderPage(ctx, "audit_log_html"); }

}  // namespace audit_view
