#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Running a tool as a child process: by argument list, never through a shell, so no
// character of an argument can change what runs. Every svn, svnadmin and svnauthz call
// goes through here, so that a hanging tool, a tool that prints without end and a
// password on the command line are handled in one place.
namespace base {

/// Bounds of one child process run.
/// A plain value; copy it freely.
struct ProcessLimits {
  /// The child is killed (SIGKILL, its whole process group) when it has not ended by then.
  std::chrono::milliseconds timeout{60000};
  /// Standard output is kept up to this many bytes; when more arrives the child is killed.
  std::size_t max_output_bytes = 16 * 1024 * 1024;
  /// 0: no line bound. Otherwise the child is killed once this many lines ('\n'-ended)
  /// have been read, and the output holds exactly those lines (kOutputLimit, even when
  /// nothing more would have come: a bound reached is reported as reached).
  std::size_t max_output_lines = 0;
  /// Standard error is kept up to this many bytes (for the log); the rest is read and dropped.
  std::size_t max_error_bytes = 64 * 1024;
};

/// How one run ended.
enum class ProcessOutcome {
  kExited,       // the child ended by itself; see exit_status
  kSignaled,     // the child was ended by a signal that we did not send
  kTimedOut,     // we killed it at the time limit
  kOutputLimit,  // we killed it because the byte or line bound was reached
  kNotStarted,   // the program could not be found or started
};

/// The outcome of one run. A plain value.
struct ProcessResult {
  ProcessOutcome outcome = ProcessOutcome::kNotStarted;
  int exit_status = -1;    // the exit status when outcome is kExited, else -1
  std::string output;      // standard output, bounded as the limits say
  std::string error_output;  // standard error, bounded by max_error_bytes
  std::string start_error;   // why the program could not be started (kNotStarted)

  /// The child ended by itself with status 0.
  bool Succeeded() const { return outcome == ProcessOutcome::kExited && exit_status == 0; }
};

/// Runs `program` with `args` (not including the program name) and waits for it, within
/// the limits. A program name without "/" is looked up on PATH. `input` is written to the
/// child's standard input, which is then closed (an empty input closes it at once), so a
/// password never appears in the argument list; a child that does not read it all is no
/// fault. The child gets a new session (its own process group, no terminal), the
/// environment of this process, pipes as its standard descriptors and no other descriptor
/// of this process. Once it has ended, its pipes are read to end of file for a short grace
/// (something it left running may hold them); whatever still runs in its process group
/// when the call returns is killed, and the child is always reaped. The first call sets
/// SIGPIPE to ignored in this process when it is at its default (a child that stops
/// reading must give EPIPE, not end the server); children get the default back.
/// Never throws for anything the child does. Safe from any number of threads at once.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::string_view input = {}, const ProcessLimits& limits = {});

}  // namespace base
