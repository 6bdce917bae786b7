// Driver for bench/insight.sh: times, inside one process, the questions the insight pages
// ask of a seeded database. Not a test; it prints figures and never judges them.
//
//   insight_bench init      DB                              create the tables
//   insight_bench effective DB ROOT USER_ID [REPEATS]       effective access of one account
//   insight_bench preview   DB ROOT CONF_DIR SVNAUTHZ [REPEATS]   the preview of a sync
//   insight_bench drift     DB [REPEATS]                    the drift state of every root
//   insight_bench sync      DB ROOT CONF_DIR                one sync (to lay down the files)
// Each timed mode runs its question REPEATS times (default 9) and prints the median and the
// slowest run in ms, with the size of the answer.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/global/sqlite.h"
#include "app/initialize/database.h"
#include "app/service/access_drift.h"
#include "app/service/access_preview.h"
#include "app/service/effective_access.h"
#include "app/service/repo_service.h"
#include "app/service/user_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMs() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `once` `repeats` times; prints "<name>_ms median=.. max=.." of the wall-clock time,
// the median CPU time of this process (on a shared machine the wall clock also counts the
// waits for a core), and what `once` said last.
void Time(const char* name, int repeats, const std::function<std::string()>& once) {
  std::vector<double> wall, cpu;
  std::string said;
  for (int i = 0; i < repeats; ++i) {
    const auto started = Clock::now();
    const double cpu_started = CpuMs();
    said = once();
    cpu.push_back(CpuMs() - cpu_started);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::printf("%s_ms median=%.1f max=%.1f cpu_median=%.1f runs=%d %s\n", name, Median(wall),
              *std::max_element(wall.begin(), wall.end()), Median(cpu), repeats, said.c_str());
}

int Usage() {
  std::cerr << "usage: insight_bench init DB | effective DB ROOT USER_ID [REPEATS] | "
               "preview DB ROOT CONF_DIR SVNAUTHZ [REPEATS] | drift DB [REPEATS] | sync DB ROOT CONF_DIR\n";
  return 2;
}

int Repeats(int argc, char** argv, int at) { return argc > at ? std::max(1, std::atoi(argv[at])) : 9; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  global::SQLite().Open(argv[2]);
  if (mode == "init") {
    initialize::InitDatabaseTable();
    return 0;
  }
  if (mode == "drift") {
    Time("drift", Repeats(argc, argv, 3), [] {
      auto [states, read] = repo_service::AclDriftOfRoots();
      if (!read.Ok()) return "failed: " + *read.error;
      std::map<int, int> counts;
      for (const auto& drift : states) ++counts[drift.state];
      return "roots=" + std::to_string(states.size()) + " in_step=" + std::to_string(counts[0]) +
             " changes_waiting=" + std::to_string(counts[1]) + " changed_by_hand=" + std::to_string(counts[2]) +
             " unknown=" + std::to_string(counts[3]);
    });
    return 0;
  }
  if (argc < 5) return Usage();
  const std::uint64_t root = std::strtoull(argv[3], nullptr, 10);
  if (mode == "effective") {
    auto [user, found] = user_service::FindUserByUserID(std::atoll(argv[4]));
    if (!found.Ok()) {
      std::cerr << "no such account\n";
      return 1;
    }
    Time("effective", Repeats(argc, argv, 5), [&] {
      auto [rows, failure] = repo_service::EffectiveAccess(root, user.UserName);
      if (!rows) return "failed: " + failure.reason;
      std::size_t granted = 0, lines = 0;
      for (const auto& row : *rows) {
        granted += row.access.access.empty() ? 0 : 1;
        lines += row.access.because.size();
      }
      return "user=" + user.UserName + " rows=" + std::to_string(rows->size()) + " granted=" + std::to_string(granted) +
             " because_lines=" + std::to_string(lines);
    });
    return 0;
  }
  repo_service::SvnTools tools;
  if (mode == "sync") {
    const auto error = repo_service::SyncRepoAcl2Local(root, argv[4], tools);
    if (error) std::cerr << "sync failed: " << *error << '\n';
    return error ? 1 : 0;
  }
  if (mode == "preview" && argc >= 6) {
    tools.svnauthz = argv[5];
    Time("preview", Repeats(argc, argv, 6), [&] {
      auto [preview, failure] = repo_service::PreviewRepoAcl(root, argv[4], tools);
      if (!preview) return "failed: " + failure.reason;
      return "diff_bytes=" + std::to_string(preview->authz_diff.size()) +
             " passwd_changes=" + std::to_string(preview->passwd.size()) + " valid=" + (preview->valid ? "true" : "false");
    });
    return 0;
  }
  return Usage();
}
