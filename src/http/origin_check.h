#pragma once
#include <string_view>

#include "http/context.h"

namespace http {

/// True when a browser sent this request on behalf of a page of another origin: its Origin
/// header (any of them, when repeated) names another scheme, host or port than the request's
/// own Host header says ("null", an unreadable Origin and another port of the same host are
/// other origins), or, without an Origin header, its Sec-Fetch-Site is "cross-site" or
/// "same-site". A request with neither header (a script, curl) is not cross-origin.
/// Stateless; safe from any thread.
bool IsCrossOrigin(const Request& request);

/// True for the methods that may change state: everything but GET, HEAD and OPTIONS.
bool IsStateChanging(std::string_view method);

/// Refuses a state-changing request that another origin's page sent: 403 with a short text,
/// and the chain stops before the session layer, any guard or any handler has run. A cookie
/// with SameSite=Lax does not stop such a write from another port of the same host, and a
/// text/plain form or a no-cors fetch needs no preflight, so the check has to be here.
/// Preflights and reads pass (the cross-origin layer answers them). Stateless.
void RefuseCrossOriginWrites(Context& ctx);

}  // namespace http
