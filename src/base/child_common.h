#pragma once
#include <string>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

// The pieces every way of running a child process shares: owned descriptors, pipes that no
// other child can inherit, finding a program on PATH, noticing the end and reaping.
namespace base {

/// Owns one descriptor and closes it when it goes. Not shared between threads.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Close(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

/// Both ends of one pipe. Not shared between threads.
struct Pipe {
  Fd read;
  Fd write;
};

/// Makes a pipe whose both ends are close-on-exec (so no other thread's child inherits them)
/// and above 2: when this process runs with a standard descriptor closed, a pipe end could
/// land on 0..2 and be overwritten by the child's own dup2 before it is used.
/// Returns 0 or an errno. Safe from any thread.
int MakePipe(Pipe& pipe);

/// Sets O_NONBLOCK on `fd` (errors ignored: reads then simply block).
void SetNonBlocking(const Fd& fd);

/// The errno value `error` as text ("No such file or directory").
std::string ErrorText(int error);

/// The file to execute for `program`: the name itself when it holds a "/", else the first
/// match on PATH; "" with `error` set when there is none. Safe from any thread.
std::string ResolveProgram(const std::string& program, std::string& error);

/// Whether child `pid` has ended, without reaping it: while it stays a zombie its pid (and
/// so its process group id) cannot be given to another process, which keeps a group kill
/// after it aimed at what the child left behind and nothing else. True also when there is
/// no such child any more.
bool HasEnded(pid_t pid);

/// Waits for child `pid` and returns its wait status, or -1 when it cannot be waited for
/// (someone else reaped it).
int Reap(pid_t pid);

}  // namespace base
