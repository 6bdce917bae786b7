#pragma once
#include <string_view>

#include "http/context.h"

namespace middleware {

/// `handler` of a write route with its writes recorded in the audit log (model::AuditScope):
/// as the signed-in account (as the guards found it; none for a visitor), from the request's
/// client address, under the operation named by the last step of the route's `path`
/// ("/api/user/add_user" gives "add_user"), so the names stay those of the routes. Wrap the
/// handler, not the chain: the scope lives exactly while the handler runs, on its thread.
/// The returned step is stateless; safe from any thread.
http::Step Audited(std::string_view path, http::Step handler);

}  // namespace middleware
