#pragma once
#include "http/context.h"

namespace middleware {

// The four guards. Each reads the signed-in user through the session functions, which take
// the account as it is now (utils::GetSessionUserInfo), and either lets the chain go on or
// answers and aborts it. Stateless; safe from any thread.

/// Pages that need a signed-in user: otherwise 302 to "/user/login?back=<path>".
void LoginAuthHTMLMiddleware(http::Context& ctx);
/// JSON operations that need a signed-in user: otherwise code 201 "用户未登录".
void LoginAuthJSONMiddleware(http::Context& ctx);
/// Administrator pages (and the "/api/user" group): otherwise the permission page.
void LoginCheckAdminMiddleware(http::Context& ctx);
/// Administrator JSON operations: otherwise code 202.
void LoginCheckJSONAdminMiddleware(http::Context& ctx);

}  // namespace middleware
