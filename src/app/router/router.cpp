#include "app/router/router.h"

#include "app/router/template_registry.h"
#include "app/utils/session.h"
#include "http/cors.h"

namespace router {

void useMiddleware(http::Server& server) { server.Use(http::CrossOriginLayer); }

std::unique_ptr<Engine> Router(bool debug, const initialize::Settings& settings) {
  auto engine = std::make_unique<Engine>(debug);
  http::ServerOptions options;
  options.debug = debug;
  options.child_process_threads = settings.max_processes;
  options.max_connections = static_cast<std::size_t>(settings.max_connections);
  options.max_connections_per_address = static_cast<std::size_t>(settings.max_connections_per_address);
  engine->server = std::make_unique<http::Server>(engine->routes, options);
  LoadHTML_LOCAL();
  utils::CreateSessionaStore();
  utils::RouterUseSession(*engine->server);
  useMiddleware(*engine->server);
  http::RouteGroup root = engine->routes.Root();
  apiRouter(root.Group("/api"), settings.svn);
  viewRouter(root, settings.svn);
  return engine;
}

}  // namespace router
