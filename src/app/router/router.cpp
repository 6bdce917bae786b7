#include "app/router/router.h"

#include "app/global/sqlite.h"
#include "app/initialize/startup_error.h"
#include "app/model/record_sql.h"
#include "app/service/auto_sync_pass.h"
#include "app/router/template_registry.h"
#include "app/utils/session.h"
#include "http/cors.h"

namespace router {

void useMiddleware(http::Server& server) { server.Use(http::CrossOriginLayer); }

http::WriterHooks DatabaseWriterHooks(repo_service::AutoSync* auto_sync) {
  http::WriterHooks hooks;
  // A write may wait for the database kBusyTimeout in all, in the queue and for the lock
  // together: behind another process's lock, every queued write fails when its own time is
  // up instead of one after another, each waiting the whole timeout again.
  hooks.around = [](std::chrono::steady_clock::time_point queued, const std::function<void()>& chain) {
    global::BusyDeadline deadline(queued + global::kBusyTimeout);
    chain();
  };
  if (auto_sync != nullptr) {
    // Only chains that ran a write statement count (a refused save or a read does not); the
    // sync pass then tells by the files' digests which roots, if any, the write changed.
    hooks.around = [auto_sync, around = std::move(hooks.around)](std::chrono::steady_clock::time_point queued,
                                                                  const std::function<void()>& chain) {
      const std::uint64_t before = model::CurrentDatabaseState().write_generation;
      around(queued, chain);
      if (model::CurrentDatabaseState().write_generation != before) auto_sync->Written();
    };
  }
  // After a burst, the log's disk space goes back while nothing else wants the lock; a short
  // wait, so a write arriving meanwhile is hardly held up.
  hooks.idle = [] {
    if (global::SQLite().IsOpen()) global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(200));
  };
  return hooks;
}

std::unique_ptr<repo_service::AutoSync> StartAutoSync(const initialize::Settings& settings, http::Server& server) {
  // Roots never synced have no digests in the history; what their files would hold at start
  // stands in, so that only a later change of the database writes them.
  auto [at_start, read] = repo_service::DigestsOfEveryRoot();
  if (!read.Ok()) throw initialize::StartupError("自动同步：无法读取权限规则（" + *read.error + "）！");
  auto post = [&server](std::function<void()> job) { server.PostChildProcessJob(std::move(job)); };
  auto pass = [at_start = std::move(at_start), tools = settings.svn] { repo_service::AutoSyncPass(at_start, tools); };
  return std::make_unique<repo_service::AutoSync>(settings.auto_sync.delay, std::move(post), std::move(pass));
}

std::unique_ptr<Engine> Router(bool debug, const initialize::Settings& settings) {
  auto engine = std::make_unique<Engine>(debug);
  http::ServerOptions options;
  options.debug = debug;
  options.child_process_threads = settings.max_processes;
  options.max_connections = static_cast<std::size_t>(settings.max_connections);
  options.max_connections_per_address = static_cast<std::size_t>(settings.max_connections_per_address);
  engine->server = std::make_unique<http::Server>(engine->routes, options);
  // Without a database no write reaches the writers' thread, so there is nothing to follow.
  if (settings.auto_sync.enabled && global::SQLite().IsOpen()) {
    engine->auto_sync = StartAutoSync(settings, *engine->server);
  }
  engine->server->SetWriterHooks(DatabaseWriterHooks(engine->auto_sync.get()));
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
