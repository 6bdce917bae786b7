#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/global/log_instance.h"
#include "app/hosting/restart_backoff.h"
#include "base/child_common.h"

namespace hosting {

/// Where the supervisor says what happened: one line of text at a level. Called from the
/// supervisor's own thread only.
using SupervisorReport = std::function<void(global::LogLevel level, const std::string& line)>;

/// Writes a report line to the process's log (global::LogInstance(), with "process":
/// "svnserve") and to the terminal: standard output for information, standard error for
/// warnings and errors. Safe from any thread once start-up has installed the logger.
void ReportToLogAndConsole(global::LogLevel level, const std::string& line);

/// The command the supervisor keeps running and how it is shown in its reports.
/// A plain value.
struct SupervisedCommand {
  std::string program;  // found on PATH unless it holds a "/"
  std::vector<std::string> args;
  std::string description;  // shown after "started": where it listens, what it serves
};

/// Keeps svnserve running beside the manager, on one thread of its own: starts it (see
/// base::LongRunningChild: its own process group, never outliving the manager), passes
/// every line it prints to the report (error level), and when it ends or cannot be started
/// says so and starts it again after a back-off wait (RestartBackoff), so a server that
/// cannot run is retried ever more slowly and never in a loop. Stop (or the destructor)
/// ends it: SIGTERM to its process group, SIGKILL after the grace.
/// Construct and Stop from one thread (start-up and shut-down); the supervising thread is
/// internal.
class SvnserveSupervisor {
 public:
  SvnserveSupervisor(SupervisedCommand command, SupervisorReport report, RestartBackoff backoff = RestartBackoff(),
                     std::chrono::milliseconds stop_grace = std::chrono::seconds(5));
  ~SvnserveSupervisor();
  SvnserveSupervisor(const SvnserveSupervisor&) = delete;
  SvnserveSupervisor& operator=(const SvnserveSupervisor&) = delete;

  /// Ends the server and the supervising thread; returns once both are gone. Idempotent.
  void Stop();

 private:
  void Run();
  /// Waits `wait` or until Stop; false when stopping.
  bool Sleep(std::chrono::milliseconds wait);

  SupervisedCommand command_;
  SupervisorReport report_;
  RestartBackoff backoff_;
  std::chrono::milliseconds stop_grace_;
  base::Fd wake_;  // an eventfd written by Stop
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace hosting
