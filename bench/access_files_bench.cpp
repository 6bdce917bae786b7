// Driver for bench/access_files.sh: creates the tables of an empty database, and times one
// access-file run against a seeded one. Not a test; it prints figures and never judges them.
//
//   access_files_bench init  DB            create the nine tables
//   access_files_bench sync  DB CONF_DIR [SVNAUTHZ]   one SyncRepoAcl2Local run of root 1
//   access_files_bench parts DB CONF_DIR [SVNAUTHZ]   the same run step by step, with sizes
// SVNAUTHZ (default /usr/bin/svnauthz) is the checker the run starts; /bin/true leaves the
// check out, to see the run's own share. With TARN_BENCH_SQL_LOG set, every statement is
// logged with its time (the debug mode of the SQL log).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/global/ini.h"
#include "app/global/sqlite.h"
#include "app/initialize/database.h"
#include "app/service/access_files.h"
#include "app/service/repo_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

long MaxRssKiB(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

int Usage() {
  std::cerr << "usage: access_files_bench init DB | sync DB CONF_DIR [SVNAUTHZ] | parts DB CONF_DIR [SVNAUTHZ]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (std::getenv("TARN_BENCH_SQL_LOG") != nullptr) global::SetINI(global::IniFile::Parse("debug = true\n"));
  global::SQLite().Open(argv[2]);
  if (mode == "init") {
    initialize::InitDatabaseTable();
    return 0;
  }
  if (argc < 4) return Usage();
  const std::string conf = argv[3];
  repo_service::SvnTools tools;
  tools.svnauthz = argc > 4 ? argv[4] : "/usr/bin/svnauthz";

  if (mode == "sync") {
    const auto started = Clock::now();
    const auto error = repo_service::SyncRepoAcl2Local(1, conf, tools);
    const double ms = Ms(started);
    if (error) {
      std::cerr << "sync failed: " << *error << '\n';
      return 1;
    }
    std::printf("sync_ms=%.1f rss_kib=%ld svnauthz_rss_kib=%ld\n", ms, MaxRssKiB(RUSAGE_SELF),
                MaxRssKiB(RUSAGE_CHILDREN));
    return 0;
  }
  if (mode == "parts") {
    auto started = Clock::now();
    auto [snapshot, read] = repo_service::ReadAclSnapshot(1);
    const double read_ms = Ms(started);
    if (!read.Ok()) {
      std::cerr << "snapshot failed: " << *read.error << '\n';
      return 1;
    }
    started = Clock::now();
    auto [files, refused] = repo_service::RenderAccessFiles(snapshot);
    const double render_ms = Ms(started);
    if (!files) {
      std::cerr << "render refused: " << refused << '\n';
      return 1;
    }
    started = Clock::now();
    const auto error = repo_service::WriteAccessFiles(conf, *files, tools);
    const double write_ms = Ms(started);
    if (error) {
      std::cerr << "write failed: " << *error << '\n';
      return 1;
    }
    std::printf(
        "snapshot_ms=%.1f render_ms=%.1f write_ms=%.1f rows: members=%zu root_user=%zu root_role=%zu "
        "project_user=%zu project_role=%zu accounts=%zu; authz_bytes=%zu passwd_bytes=%zu rss_kib=%ld\n",
        read_ms, render_ms, write_ms, snapshot.members.size(), snapshot.root_user_rules.size(),
        snapshot.root_role_rules.size(), snapshot.project_user_rules.size(), snapshot.project_role_rules.size(),
        snapshot.accounts.size(), files->authz.size(), files->passwd.size(), MaxRssKiB(RUSAGE_SELF));
    return 0;
  }
  return Usage();
}
