// TARN Manager: loads ./config/config.ini, prepares the database, builds the router and
// serves HTTP until the process is stopped. Any start-up failure ends the process with its
// message on standard error and exit status 2; a failure to listen ends it with status 0.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/global/ini.h"
#include "app/global/run_mode.h"
#include "app/initialize/config.h"
#include "app/initialize/database.h"
#include "app/initialize/logger.h"
#include "app/initialize/settings.h"
#include "app/initialize/startup_error.h"
#include "app/router/router.h"

namespace {

int Start() {
  initialize::initConfig();
  const initialize::Settings settings = initialize::ReadSettings(global::INI());
  const global::IniSection& defaults = global::INI().Section("");
  auto use_database = global::ParseBool(defaults.Key("db_sqlite"));
  if (!use_database) throw initialize::StartupError("配置文件：db_sqlite应该是true或false！");
  if (*use_database) {
    initialize::initDatabase();
    initialize::InitDatabaseTable();
  }
  bool debug = global::IsDebug();
  auto port = global::ParseInt(defaults.Key("port"));
  if (!port) throw initialize::StartupError("配置文件：服务器端口port应该是整数！");
  initialize::initLogger();
  std::printf("正在开启服务： %lld\n", static_cast<long long>(*port));
  std::fflush(stdout);

  auto engine = router::Router(debug, settings);
  engine->server->Static("/static", "./static");
  engine->server->Run(*port);
  return 0;
}

}  // namespace

int main() {
  // Every worker thread would otherwise keep its own malloc arena of freed memory after a
  // large answer (a 10,000-group tree), multiplying the resident size by the pool size.
  mallopt(M_ARENA_MAX, 2);
  // Blocks from 256 KiB up (an access file's text, a large root's rule rows) are mapped apart
  // and given back when freed; glibc would otherwise raise this bound after the first such
  // free and keep later ones in the heap for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Freed memory at the top of a heap is kept up to this size rather than handed back at
  // every free: a large read (a 10,000-group tree) would otherwise fault the same pages in
  // again on every request. Answers larger still give everything back (see utils::RSuccessWith).
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
  // A peer that goes away (a browser mid-download, a tool that closed its input) must give
  // the writer an error, never end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // svn prints names in its locale's character set and writes anything else as escapes
  // ("{U+540D}"); the tools this server runs always speak UTF-8.
  setenv("LC_ALL", "C.UTF-8", 1);
  try {
    return Start();
  } catch (const initialize::StartupError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 2;
  }
}
