#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/child_common.h"

namespace base {

/// A child process that runs until it ends by itself or is stopped: a server this process
/// keeps running beside it. Started by argument list (never a shell) in a new session (its
/// own process group, no terminal), with standard input from /dev/null, standard output
/// and standard error into one pipe that this side reads line by line, no other
/// descriptor of this process, default signal handling, and SIGTERM sent to it by the
/// kernel when the thread that started it ends, so it never outlives this process, not
/// even one killed by SIGKILL. Whatever it starts in its process group is ended with it.
/// Not safe for concurrent use: one thread, the one that started it, uses it to its end.
class LongRunningChild {
 public:
  /// Starts `program` (looked up on PATH unless it holds a "/") with `args`. Returns
  /// nullptr with `error` set when it cannot be found or started (exec failing included).
  static std::unique_ptr<LongRunningChild> Start(const std::string& program, const std::vector<std::string>& args,
                                                 std::string& error);

  /// Stops the child as Stop does with a 5 s grace when it was not finished.
  ~LongRunningChild();
  LongRunningChild(const LongRunningChild&) = delete;
  LongRunningChild& operator=(const LongRunningChild&) = delete;

  pid_t pid() const { return pid_; }

  /// Waits until output arrives, the child ends, `wake_fd` (when not -1) turns readable,
  /// or `timeout` passes, whichever comes first. Tells nothing of which: look with
  /// ReadLines and HasEnded.
  void Wait(int wake_fd, std::chrono::milliseconds timeout);

  /// The complete lines that arrived since the last call, without their line feeds; a line
  /// longer than kMaxLineBytes comes in pieces of that size. Once the output is closed
  /// (everything in the child's group that held it has ended), an unfinished last line
  /// comes too. Never blocks.
  std::vector<std::string> ReadLines();
  /// Whether the output pipe reached end of file.
  bool OutputClosed() const { return !output_.open(); }

  /// Whether the child itself has ended (it is not reaped yet). Never blocks.
  bool HasEnded() const;

  /// Ends what the child left running in its group (SIGKILL), reaps the child and returns
  /// its wait status (-1 when it is lost). Call once the child has ended; blocks until then.
  int Finish();

  /// Sends SIGTERM to the child's whole process group, waits up to `grace` for the child to
  /// end, then kills the group (SIGKILL), reaps the child and returns its wait status.
  /// Output still unread is dropped.
  int Stop(std::chrono::milliseconds grace);

  static constexpr std::size_t kMaxLineBytes = 4096;

 private:
  LongRunningChild(pid_t pid, Fd output, Fd end);

  pid_t pid_;
  Fd output_;
  Fd end_;  // a pidfd, readable once the child has ended; closed when the kernel has none
  std::string partial_;
  bool finished_ = false;
};

}  // namespace base
