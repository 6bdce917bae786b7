#include "app/middleware/user_login.h"
#include "app/router/router.h"

namespace router {

void viewRouter(const http::RouteGroup& root) {
  usersRouter(root);
  reposRouter(root);
}

void usersRouter(const http::RouteGroup& root) {
  http::RouteGroup user = root.Group("/user");
  (void)user;
}

void reposRouter(const http::RouteGroup& root) {
  http::RouteGroup repos = root.Group("/repos", {middleware::LoginAuthHTMLMiddleware});
  (void)repos;
}

}  // namespace router
