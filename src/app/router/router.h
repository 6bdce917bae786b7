#pragma once
#include <memory>

#include "app/initialize/settings.h"
#include "app/service/auto_sync.h"
#include "http/router.h"
#include "http/server.h"

namespace router {

/// The HTTP engine: the route table and the server that serves it, and the automatic sync
/// when [access] asks for it. The table is built before the server starts and only read
/// afterwards.
struct Engine {
  http::Router routes;
  // Before the server, so it outlives the writers' thread that reports writes to it.
  std::unique_ptr<repo_service::AutoSync> auto_sync;
  std::unique_ptr<http::Server> server;
  explicit Engine(bool debug) : routes(debug) {}
  // Its timer stops first: it hands jobs to the server's pool.
  ~Engine() {
    if (auto_sync) auto_sync->Stop();
  }
};

/// Builds the engine: the HTTP layer (access log, failure recovery), the page templates, the
/// session store and layer, the cross-origin layer, then the groups "/api" and "/". Throws
/// initialize::StartupError when the templates or the session keys are unusable.
/// `settings` size the pool of requests that run tools and go to the handlers that run them.
/// With auto_sync on and a database, reads what every root's files would hold now (see
/// StartAutoSync) and throws initialize::StartupError when that cannot be read.
std::unique_ptr<Engine> Router(bool debug, const initialize::Settings& settings);

/// Installs the cross-origin layer on the server.
void useMiddleware(http::Server& server);
/// What the writers' thread does for the database: limits each write's wait to the busy
/// timeout counted from its arrival, and truncates a grown write-ahead log when idle. With
/// `auto_sync`, also tells it of every write chain that ran a write statement.
http::WriterHooks DatabaseWriterHooks(repo_service::AutoSync* auto_sync = nullptr);
/// The automatic sync for `settings`, its runs on `server`'s child-process pool, compared
/// for roots never synced with what their files would hold now. Start-up only.
std::unique_ptr<repo_service::AutoSync> StartAutoSync(const initialize::Settings& settings, http::Server& server);

// The route groups; each attaches its guards before its routes.
void apiRouter(const http::RouteGroup& root, const repo_service::SvnTools& tools);
void apiUserRouter(const http::RouteGroup& api);
void apiReposRouter(const http::RouteGroup& api, const repo_service::SvnTools& tools);
void viewRouter(const http::RouteGroup& root, const repo_service::SvnTools& tools);
void usersRouter(const http::RouteGroup& root);
void reposRouter(const http::RouteGroup& root, const repo_service::SvnTools& tools);

}  // namespace router
