#pragma once
#include "http/context.h"

namespace http {

/// The cross-origin layer: every origin allowed, no credentials, methods GET POST PUT PATCH
/// DELETE HEAD OPTIONS, request headers Origin, Content-Length, Content-Type, preflights
/// cached for 12 hours. A preflight (OPTIONS with Origin) is answered 204 here and goes no
/// further; a request from the server's own origin passes unchanged. Stateless.
void CrossOriginLayer(Context& ctx);

}  // namespace http
