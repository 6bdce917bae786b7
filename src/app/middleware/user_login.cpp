/*
 * Implements the four login and administrator guards. Each looks up the session user and, on
 * failure, answers and calls Abort so that later steps do not run.
 */
#include "app/middleware/user_login.h"

#include <cstdio>

#include "app/global/run_mode.h"
#include "app/utils/res.h"
#include "app/utils/session.h"

namespace middleware {
namespace {
bool IsAdministrator(http::Context& ctx) {
  model::Users user = utils::GetSessionUserInfo(ctx);
  // An empty user name means no signed-in user; it is tested first so that a default record never
  // counts as an administrator.
  return !user.UserName.empty() && user.IsAdmin;
}
}  // namespace

void LoginAuthHTMLMiddleware(http::Context& ctx) {
  const std::string& path = ctx.Req().path;
  // Debug trace only, flushed so that it appears at once.
  if (global::IsDebug()) {
    std::printf("检测用户是否登录...................1\n请求地址： %s\n", path.c_str());
    std::fflush(stdout);
  }
  if (utils::GetSessionUserInfo(ctx).UserName.empty()) {
    ctx.Redirect(302, "/user/login?back=" + path);
    ctx.Abort();
  }
}

void LoginAuthJSONMiddleware(http::Context& ctx) {
  if (utils::GetSessionUserInfo(ctx).UserName.empty()) {
    utils::RNotLogin(ctx, "用户未登录");
    ctx.Abort();
  }
}

void LoginCheckAdminMiddleware(http::Context& ctx) {
  if (!IsAdministrator(ctx)) {
    utils::RHTMLNotPermission(ctx);
    ctx.Abort();
  }
}

void LoginCheckJSONAdminMiddleware(http::Context& ctx) {
  if (!IsAdministrator(ctx)) {
    utils::RNotPermission(ctx);
    ctx.Abort();
  }
}

}  // namespace middleware
