#include "base/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "base/child_common.h"

// Started with posix_spawn rather than Boost.Process v2's launcher: the 1.81 launcher
// leaves the descriptors between 2 and its error pipe open in the child (a wrong index
// in its close_range loop, so listening sockets reach svn), never reaps a child whose
// exec failed, and calls exit() (atexit handlers, static destructors) in the forked copy
// of this multi-threaded process. glibc's posix_spawn reports exec errors itself, reaps
// on failure, and gives us setsid, default SIGPIPE, an empty signal mask and closefrom
// in the child. The PATH lookup still comes from Boost.Process v2.
namespace base {
namespace {

using Clock = std::chrono::steady_clock;

/// After the child has ended, how long we still wait for end of file on its pipes: what
/// it printed is already in the pipe, so this only matters when something it left
/// running holds the pipe open.
constexpr std::chrono::milliseconds kAfterExitGrace{100};
/// Without a pidfd the child's end is noticed by looking this often.
constexpr std::chrono::milliseconds kExitCheckInterval{10};
constexpr std::size_t kChunkBytes = 64 * 1024;

/// Writing to a child that stopped reading its input must come back as EPIPE instead of
/// ending the whole server. Left alone when someone already installed their own handling.
void IgnoreSigpipe() {
  static const bool done = [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      ::signal(SIGPIPE, SIG_IGN);
    }
    return true;
  }();
  (void)done;
}

/// Starts the child with the pipes as its standard descriptors, in a new session (its own
/// process group, no controlling terminal), with nothing else open. Returns 0 or an errno.
int Spawn(const std::string& file, const std::string& program, const std::vector<std::string>& args,
          const Pipe& in, const Pipe& out, const Pipe& err, pid_t& pid) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return rc;
  if (int rc = ::posix_spawnattr_init(&attr); rc != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t sigpipe_only;
  sigemptyset(&sigpipe_only);
  sigaddset(&sigpipe_only, SIGPIPE);

  int rc = ::posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  // Close-on-exec is not enough: descriptors opened without it (sockets accepted by
  // Asio, files of libraries) must not reach the tool either.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // The child gets SIGPIPE back at its default (we ignore it here, and an ignored signal
  // survives exec) and no blocked signals whatever thread started it.
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &sigpipe_only);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &no_signals);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (rc == 0) rc = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  return rc;
}

/// Keeps what the bounds allow of one chunk of standard output. True when a bound was
/// reached (the child is then stopped).
bool KeepOutput(std::string& output, std::size_t& lines, const char* data, std::size_t size,
                const ProcessLimits& limits) {
  const std::size_t room = limits.max_output_bytes - std::min(output.size(), limits.max_output_bytes);
  const std::size_t keep = std::min(size, room);
  if (limits.max_output_lines != 0) {
    const char* at = data;
    const char* end = data + keep;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      at = static_cast<const char*>(found) + 1;
      if (++lines == limits.max_output_lines) {
        output.append(data, static_cast<std::size_t>(at - data));
        return true;
      }
    }
  }
  output.append(data, keep);
  return keep < size;
}

/// Reads what is there. False on end of file or error (the caller closes the pipe).
bool ReadChunk(const Fd& fd, char* buffer, std::size_t& size) {
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, kChunkBytes);
    if (n > 0) {
      size = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    size = 0;
    return n < 0 && errno == EAGAIN;
  }
}

int PollTimeoutMs(Clock::duration left) {
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 1000 * 60 * 60));
}

ProcessResult RunStarted(pid_t pid, Fd in_w, Fd out_r, Fd err_r, std::string_view input,
                         const ProcessLimits& limits, Clock::time_point deadline) {
  ProcessResult result;
  enum class Stop { kNone, kTime, kLimit } stop = Stop::kNone;
  // A pidfd turns readable when the child ends, so poll wakes for that too; kernels
  // without it (or filters refusing it) get a short polling interval instead.
  // (glibc 2.36's <sys/pidfd.h> lacks extern "C", hence the raw system call.)
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::size_t written = 0;
  std::size_t lines = 0;
  bool ended = false;
  Clock::time_point stop_reading_at = deadline;
  char buffer[kChunkBytes];

  if (input.empty()) in_w.Close();
  for (const Fd* fd : {&in_w, &out_r, &err_r}) {
    if (fd->open()) SetNonBlocking(*fd);
  }

  while (stop == Stop::kNone) {
    if (!ended && HasEnded(pid)) {
      ended = true;
      in_w.Close();  // it will never read the rest
      pidfd.Close();
      stop_reading_at = std::min(deadline, Clock::now() + kAfterExitGrace);
    }
    if (ended && !out_r.open() && !err_r.open()) break;
    const Clock::time_point now = Clock::now();
    if (now >= stop_reading_at) {
      if (!ended) stop = Stop::kTime;
      break;
    }

    pollfd fds[4];
    nfds_t count = 0;
    auto watch = [&](const Fd& fd, short events) {
      if (!fd.open()) return -1;
      fds[count] = pollfd{fd.get(), events, 0};
      return static_cast<int>(count++);
    };
    const int in_at = watch(in_w, POLLOUT);
    const int out_at = watch(out_r, POLLIN);
    const int err_at = watch(err_r, POLLIN);
    watch(pidfd, POLLIN);
    int timeout = PollTimeoutMs(stop_reading_at - now);
    if (!ended && !pidfd.open()) {
      timeout = std::min(timeout, static_cast<int>(kExitCheckInterval.count()));
    }
    if (::poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      break;  // cannot wait any more: the child is killed below like any leftover
    }
    auto ready = [&](int at) { return at >= 0 && fds[at].revents != 0; };

    if (ready(out_at)) {
      std::size_t size = 0;
      if (!ReadChunk(out_r, buffer, size)) {
        out_r.Close();
      } else if (KeepOutput(result.output, lines, buffer, size, limits)) {
        stop = Stop::kLimit;
      }
    }
    if (ready(err_at)) {
      std::size_t size = 0;
      if (!ReadChunk(err_r, buffer, size)) {
        err_r.Close();
      } else {
        const std::size_t room =
            limits.max_error_bytes - std::min(result.error_output.size(), limits.max_error_bytes);
        result.error_output.append(buffer, std::min(size, room));
      }
    }
    if (ready(in_at)) {
      const std::size_t size = std::min(input.size() - written, kChunkBytes);
      const ssize_t n = ::write(in_w.get(), input.data() + written, size);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) in_w.Close();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        in_w.Close();  // EPIPE: the child closed its input early, which is its right
      }
    }
  }

  // Whatever still runs in the child's group goes now: the child itself at a bound or the
  // time limit, or what it left behind. The unreaped child keeps the group id ours.
  ::kill(-pid, SIGKILL);
  in_w.Close();
  out_r.Close();
  err_r.Close();
  const int status = Reap(pid);

  if (stop == Stop::kLimit) {
    result.outcome = ProcessOutcome::kOutputLimit;
  } else if (stop == Stop::kTime) {
    result.outcome = ProcessOutcome::kTimedOut;
  } else if (status >= 0 && WIFEXITED(status)) {
    result.outcome = ProcessOutcome::kExited;
    result.exit_status = WEXITSTATUS(status);
  } else {
    // Ended by a signal, or its status is lost (someone else reaped it).
    result.outcome = ProcessOutcome::kSignaled;
  }
  return result;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::string_view input, const ProcessLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.timeout;
  ProcessResult not_started;
  not_started.outcome = ProcessOutcome::kNotStarted;
  IgnoreSigpipe();

  pid_t pid = -1;
  Pipe in, out, err;
  try {
    const std::string file = ResolveProgram(program, not_started.start_error);
    if (file.empty()) return not_started;
    int rc = MakePipe(in);
    if (rc == 0) rc = MakePipe(out);
    if (rc == 0) rc = MakePipe(err);
    if (rc != 0) {
      not_started.start_error = "cannot make pipes: " + ErrorText(rc);
      return not_started;
    }
    rc = Spawn(file, program, args, in, out, err, pid);
    if (rc != 0) {
      not_started.start_error = "cannot start " + file + ": " + ErrorText(rc);
      return not_started;
    }
  } catch (const std::exception& e) {
    not_started.start_error = std::string("cannot start ") + program + ": " + e.what();
    return not_started;
  }
  // Our copies of the child's ends must go, or end of file would never come.
  in.read.Close();
  out.write.Close();
  err.write.Close();
  try {
    return RunStarted(pid, std::move(in.write), std::move(out.read), std::move(err.read), input, limits,
                      deadline);
  } catch (...) {
    // Out of memory while collecting output: the child must not outlive the call.
    ::kill(-pid, SIGKILL);
    Reap(pid);
    throw;
  }
}

}  // namespace base
