#pragma once
#include "http/context.h"

namespace http {

/// The cross-origin layer: every origin allowed, no credentials, methods GET POST PUT PATCH
/// DELETE HEAD OPTIONS, request headers Origin, Content-Length, Content-Type, preflights
/// cached for 12 hours. A preflight (OPTIONS with Origin) is answered 204 here and goes no
/// further; a request from the server's own origin passes unchanged. The allowance lets other
/// origins read answers without credentials; it never lets them write: the server refuses a
/// state-changing request from another origin before this layer runs (http/origin_check.h),
/// so a preflight's 204 is followed by a 403. Stateless.
void CrossOriginLayer(Context& ctx);

}  // namespace http
