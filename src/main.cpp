// TARN Manager: loads its configuration (./config/config.ini unless --config names another),
// prepares the database, builds the router, starts svnserve when [svnserve] asks for it and
// serves HTTP until the process is stopped. Any start-up failure ends the process with its
// message on standard error and exit status 2; a failure to listen ends it with status 0.
// --help, --version and --check-config answer and exit without serving.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/global/ini.h"
#include "app/global/run_mode.h"
#include "app/initialize/command_line.h"
#include "app/initialize/config.h"
#include "app/initialize/config_check.h"
#include "app/initialize/database.h"
#include "app/initialize/logger.h"
#include "app/initialize/settings.h"
#include "app/initialize/startup_error.h"
#include "app/initialize/svnserve.h"
#include "app/router/router.h"

#ifndef TARN_VERSION
#define TARN_VERSION "unknown"
#endif

namespace {

int Start(const std::string& config_path) {
  initialize::initConfig(config_path);
  const initialize::Settings settings = initialize::ReadSettings(global::INI());
  const bool use_database = initialize::UseDatabase(global::INI());
  if (use_database) {
    initialize::initDatabase();
    initialize::InitDatabaseTable();
  }
  bool debug = global::IsDebug();
  const std::int64_t port = initialize::ServerPort(global::INI());
  initialize::initLogger();
  std::printf("正在开启服务： %lld\n", static_cast<long long>(port));
  std::fflush(stdout);

  auto engine = router::Router(debug, settings);
  engine->server->Static("/static", "./static");
  // Started last, once nothing can stop start-up any more, and stopped (by its destructor,
  // before the engine's) when serving ends: on SIGTERM or SIGINT, or when listening fails.
  auto svnserve = initialize::initSvnserve(settings.svnserve, use_database);
  engine->server->Run(port);
  return 0;
}

int CheckConfig(const std::string& config_path) {
  const std::vector<std::string> problems = initialize::CheckConfig(config_path);
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!problems.empty()) return 2;
  std::printf("配置文件检查通过：%s\n", config_path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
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
  const auto parsed = initialize::ParseCommandLine(argc, argv);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  const initialize::CommandLine& command = std::get<initialize::CommandLine>(parsed);
  try {
    switch (command.action) {
      case initialize::CommandLine::Action::kHelp:
        std::fputs(initialize::UsageText().c_str(), stdout);
        return 0;
      case initialize::CommandLine::Action::kVersion:
        std::printf("tarn-manager %s\n", TARN_VERSION);
        return 0;
      case initialize::CommandLine::Action::kCheckConfig:
        return CheckConfig(command.config_path);
      case initialize::CommandLine::Action::kServe:
        break;
    }
    return Start(command.config_path);
  } catch (const initialize::StartupError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 2;
  }
}
