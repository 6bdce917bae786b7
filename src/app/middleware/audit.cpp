/*
 * Wraps a route handler so that its writes are audited under an AuditScope built for each request.
 */
#include "app/middleware/audit.h"

#include <string>
#include <utility>

#include "app/model/audit.h"
#include "app/utils/session.h"

namespace middleware {

http::Step Audited(std::string_view path, http::Step handler) {
  // The action name is taken once, when the route is wrapped, not on each request; a path without
  // a slash is used whole.
  const std::size_t slash = path.rfind('/');
  std::string action(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return [action = std::move(action), handler = std::move(handler)](http::Context& ctx) {
    model::AuditActor actor;
    if (auto signed_in = utils::GetSignedIn(ctx)) {
      actor.user_id = signed_in->user.ID;
      actor.user_name = signed_in->user.UserName;
    }
    actor.address = ctx.Req().remote_address;
    actor.action = action;
    model::AuditScope scope(std::move(actor));
    handler(ctx);
  };
}

}  // namespace middleware
