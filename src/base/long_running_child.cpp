#include "base/long_running_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <thread>

// Started with fork and exec rather than posix_spawn (which runs every other tool): only a
// child that asks for it itself, between fork and exec, gets a signal when its parent goes
// (PR_SET_PDEATHSIG), and a server left running after this process was killed would hold
// its port against the next start. Between fork and exec the child calls only
// async-signal-safe functions, as a fork of a multi-threaded process must.
namespace base {
namespace {

constexpr std::chrono::milliseconds kExitCheckInterval{100};
constexpr std::chrono::milliseconds kDefaultGrace{5000};

/// The child's side after fork: never returns. Reports a failed exec as its errno on
/// `status_fd` (closed by a successful exec).
[[noreturn]] void BecomeChild(pid_t parent, int null_fd, int output_fd, int status_fd, const char* file,
                              char* const argv[]) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);  // SIGKILL, SIGSTOP and glibc's own refuse
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::setsid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have gone before the request above: then nobody would ever stop us.
  if (::getppid() != parent) ::_exit(127);
  if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(output_fd, STDOUT_FILENO) < 0 ||
      ::dup2(output_fd, STDERR_FILENO) < 0) {
    const int error = errno;
    (void)!::write(status_fd, &error, sizeof error);
    ::_exit(127);
  }
  // Nothing of this process but the three descriptors may reach the server (listening
  // sockets, the database); the status pipe closes itself at exec.
  if (status_fd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(status_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(status_fd) + 1, UINT_MAX, 0);
  ::execve(file, argv, environ);
  const int error = errno;
  (void)!::write(status_fd, &error, sizeof error);
  ::_exit(127);
}

/// Reads the child's exec report: 0 when exec succeeded (end of file), else its errno.
int ReadExecStatus(const Fd& status) {
  int error = 0;
  std::size_t got = 0;
  while (got < sizeof error) {
    const ssize_t n = ::read(status.get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return error;
}

}  // namespace

std::unique_ptr<LongRunningChild> LongRunningChild::Start(const std::string& program,
                                                          const std::vector<std::string>& args, std::string& error) {
  const std::string file = ResolveProgram(program, error);
  if (file.empty()) return nullptr;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Fd null_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_fd.open()) {
    error = "cannot open /dev/null: " + ErrorText(errno);
    return nullptr;
  }
  Pipe output;
  Pipe status;
  int rc = MakePipe(output);
  if (rc == 0) rc = MakePipe(status);
  if (rc != 0) {
    error = "cannot make pipes: " + ErrorText(rc);
    return nullptr;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "cannot start " + file + ": " + ErrorText(errno);
    return nullptr;
  }
  if (pid == 0) BecomeChild(parent, null_fd.get(), output.write.get(), status.write.get(), file.c_str(), argv.data());

  output.write.Close();
  status.write.Close();
  if (const int exec_error = ReadExecStatus(status.read); exec_error != 0) {
    Reap(pid);
    error = "cannot start " + file + ": " + ErrorText(exec_error);
    return nullptr;
  }
  SetNonBlocking(output.read);
  // (glibc 2.36's <sys/pidfd.h> lacks extern "C", hence the raw system call.)
  Fd end(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return std::unique_ptr<LongRunningChild>(new LongRunningChild(pid, std::move(output.read), std::move(end)));
}

LongRunningChild::LongRunningChild(pid_t pid, Fd output, Fd end)
    : pid_(pid), output_(std::move(output)), end_(std::move(end)) {}

LongRunningChild::~LongRunningChild() {
  if (finished_) return;
  try {
    Stop(kDefaultGrace);
  } catch (...) {
    ::kill(-pid_, SIGKILL);
    Reap(pid_);
  }
}

void LongRunningChild::Wait(int wake_fd, std::chrono::milliseconds timeout) {
  pollfd fds[3];
  nfds_t count = 0;
  if (output_.open()) fds[count++] = pollfd{output_.get(), POLLIN, 0};
  if (end_.open()) fds[count++] = pollfd{end_.get(), POLLIN, 0};
  if (wake_fd >= 0) fds[count++] = pollfd{wake_fd, POLLIN, 0};
  if (!end_.open()) timeout = std::min(timeout, kExitCheckInterval);
  ::poll(fds, count, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
}

std::vector<std::string> LongRunningChild::ReadLines() {
  std::vector<std::string> lines;
  auto take = [&](const char* data, std::size_t size) {
    while (size > 0) {
      const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
      const std::size_t piece = newline ? static_cast<std::size_t>(newline - data) : size;
      const std::size_t room = kMaxLineBytes - partial_.size();
      if (piece >= room) {
        partial_.append(data, room);
        lines.push_back(std::move(partial_));
        partial_.clear();
        data += room;
        size -= room;
        continue;
      }
      partial_.append(data, piece);
      data += piece;
      size -= piece;
      if (newline) {
        lines.push_back(std::move(partial_));
        partial_.clear();
        ++data;
        --size;
      }
    }
  };
  char buffer[16 * 1024];
  while (output_.open()) {
    const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
    if (n > 0) {
      take(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    output_.Close();  // end of file, or an error that will not go away
    if (!partial_.empty()) {
      lines.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  return lines;
}

bool LongRunningChild::HasEnded() const { return finished_ || base::HasEnded(pid_); }

int LongRunningChild::Finish() {
  if (finished_) return -1;
  // The child is a zombie until reaped, so its group id still names its group only.
  ::kill(-pid_, SIGKILL);
  const int status = Reap(pid_);
  finished_ = true;
  output_.Close();
  end_.Close();
  return status;
}

int LongRunningChild::Stop(std::chrono::milliseconds grace) {
  if (finished_) return -1;
  ::kill(-pid_, SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + grace;
  while (!base::HasEnded(pid_) && std::chrono::steady_clock::now() < give_up) {
    if (end_.open()) {
      pollfd fd{end_.get(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return Finish();
}

}  // namespace base
