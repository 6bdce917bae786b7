#include "app/router/router.h"

#include "app/global/sqlite.h"
#include "app/router/template_registry.h"
#include "app/utils/session.h"
#include "http/cors.h"

namespace router {

void useMiddleware(http::Server& server) { server.Use(http::CrossOriginLayer); }

http::WriterHooks DatabaseWriterHooks() {
  http::WriterHooks hooks;
  // A write may wait for the database kBusyTimeout in all, in the queue and for the lock
  // together: behind another process's lock, every queued write fails when its own time is
  // up instead of one after another, each waiting the whole timeout again.
  hooks.around = [](std::chrono::steady_clock::time_point queued, const std::function<void()>& chain) {
    global::BusyDeadline deadline(queued + global::kBusyTimeout);
    chain();
  };
  // After a burst, the log's disk space goes back while nothing else wants the lock; a short
  // wait, so a write arriving meanwhile is hardly held up.
  hooks.idle = [] {
    if (global::SQLite().IsOpen()) global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(200));
  };
  return hooks;
}

std::unique_ptr<Engine> Router(bool debug, const initialize::Settings& settings) {
  auto engine = std::make_unique<Engine>(debug);
  http::ServerOptions options;
  options.debug = debug;
  options.child_process_threads = settings.max_processes;
  options.max_connections = static_cast<std::size_t>(settings.max_connections);
  options.max_connections_per_address = static_cast<std::size_t>(settings.max_connections_per_address);
  engine->server = std::make_unique<http::Server>(engine->routes, options);
  engine->server->SetWriterHooks(DatabaseWriterHooks());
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
