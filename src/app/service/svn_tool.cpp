/*
 * Runs one Subversion tool under the configured time limit and reduces any failure to a single log
 * line. Success gives nullopt; otherwise the message names the program and its first argument,
 * then gives the reason: not started, timed out, the last line of its error output, or its exit
 * status.
 */
#include "app/service/svn_tool.h"

#include <string_view>

#include "base/subprocess.h"
#include "base/trim.h"

namespace repo_service {

std::optional<std::string> RunSvnTool(const std::string& program, const std::vector<std::string>& args,
                                      const SvnTools& tools) {
  base::ProcessLimits limits;
  limits.timeout = tools.timeout;
  limits.max_output_bytes = 64 * 1024;  // these calls print nothing worth keeping
  const base::ProcessResult run = base::RunProcess(program, args, {}, limits);
  if (run.Succeeded()) return std::nullopt;
  // Only the first argument is named, so for args {"create", path} the call reads "svnadmin
  // create" and the path stays out of the log.
  const std::string call = program + (args.empty() ? "" : " " + args.front());
  switch (run.outcome) {
    case base::ProcessOutcome::kNotStarted:
      return call + " could not be started: " + run.start_error;
    case base::ProcessOutcome::kTimedOut:
      return call + " did not finish in time and was stopped";
    default:
      break;
  }
  std::string_view complaint = base::TrimSpace(run.error_output);
  // The error output is trimmed first, so a trailing newline cannot leave the last line empty;
  // only the text after the final newline is kept.
  if (const std::size_t newline = complaint.find_last_of('\n'); newline != std::string_view::npos) {
    complaint.remove_prefix(newline + 1);
  }
  // The kept line is capped at 300 bytes; when nothing remains, the exit status stands in for the
  // complaint.
  if (complaint.size() > 300) complaint = complaint.substr(0, 300);
  if (complaint.empty()) return call + " failed (exit status " + std::to_string(run.exit_status) + ")";
  return call + " failed: " + std::string(complaint);
}

}  // namespace repo_service
