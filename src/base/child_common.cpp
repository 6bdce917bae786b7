/*
 * Implements the shared child-process helpers with raw POSIX calls and reports failure as an
 * errno, an error string or -1. The two wait helpers retry when a signal interrupts them.
 */
#include "base/child_common.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <boost/process/v2/environment.hpp>
#include <cerrno>
#include <system_error>

namespace base {

int MakePipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = Fd(fds[0]);
  pipe.write = Fd(fds[1]);
  // An end that landed on 0..2 is copied to the lowest free descriptor above 2, and assigning the
  // new Fd closes the low one. On failure, both ends stay in `pipe`.
  for (Fd* end : {&pipe.read, &pipe.write}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return errno;
    *end = Fd(moved);
  }
  return 0;
}

void SetNonBlocking(const Fd& fd) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string ResolveProgram(const std::string& program, std::string& error) {
  if (program.empty()) {
    error = "empty program name";
    return {};
  }
  if (program.find('/') != std::string::npos) return program;
  namespace bp = boost::process::v2;
  std::string found = bp::environment::find_executable(program).string();
  if (found.empty()) error = program + ": not found on PATH";
  return found;
}

bool HasEnded(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable for Reap. With WNOHANG, a still-running child leaves `info`
  // zeroed, so si_pid stays 0 and the result is false.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid == pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace base
