#include "app/controller/api/users_api.h"
#include "app/middleware/user_login.h"
#include "app/router/router.h"

namespace router {

void apiRouter(const http::RouteGroup& api) {
  // Signing in and out and the own profile need no guard: their handlers cope with visitors.
  api.POST("/user/login", "users_api::LoginController", users_api::LoginController);
  api.GET("/user/logout", "users_api::LogoutController", users_api::LogoutController);
  api.GET("/user/get_current_login_info", "users_api::GetCurrentLoginInfo", users_api::GetCurrentLoginInfo);
  api.POST("/user/update_current_login_info", "users_api::UpdateCurrentLoginUser", users_api::UpdateCurrentLoginUser);
  apiUserRouter(api);
  apiReposRouter(api);
}

void apiUserRouter(const http::RouteGroup& api) {
  http::RouteGroup user = api.Group("/user", {middleware::LoginCheckAdminMiddleware});
  (void)user;
}

void apiReposRouter(const http::RouteGroup& api) {
  http::RouteGroup repos = api.Group("/repos", {middleware::LoginAuthJSONMiddleware});
  (void)repos;
}

}  // namespace router
