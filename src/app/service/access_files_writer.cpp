// Putting a new "authz" and "passwd" in place so that svnserve, which re-reads both on
// every connection, only ever sees whole files: each is written beside the old one under
// a temporary name, checked, flushed and renamed over it. A run that fails takes the
// temporary files away again and leaves the old pair as it was.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app/service/access_files.h"
#include "app/service/svn_tool.h"

namespace repo_service {
namespace {

std::string SystemError(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::generic_category().message(error);
}

// The lexical clean of a path: doubled "/" collapsed, "." steps dropped, ".." steps
// resolved against the step before them (at the root they stay at the root).
std::string CleanPath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == ".." && !steps.empty() && steps.back() != "..") {
      steps.pop_back();
    } else if (step != ".." || !absolute) {
      steps.push_back(step);
    }
  }
  std::string clean = absolute ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) clean += '/';
    clean += steps[i];
  }
  return clean.empty() ? "." : clean;
}

// Runs for one directory take turns, so that two runs never rename their files over each
// other's and leave an authz of one run beside the passwd of another. Kept for the life
// of the process: there is one entry per configured root directory.
std::mutex& DirectoryLock(const std::string& dir) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> hold(guard);
  std::unique_ptr<std::mutex>& lock = locks[dir];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

/// A new file under a temporary name in the target's directory (so the rename stays on
/// one file system and is atomic), removed again unless it was renamed away. Belongs to
/// one run.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }

  const std::string& Path() const { return path_; }
  /// The file is no longer under its temporary name (it was renamed into place).
  void Release() { path_.clear(); }

  std::optional<std::string> Create(const std::string& dir, std::string_view name) {
    std::string pattern = dir + "/." + std::string(name) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);  // no child process started meanwhile inherits it
    if (fd_ < 0) return SystemError("cannot create a temporary file in", dir, errno);
    path_ = std::move(pattern);
    return std::nullopt;
  }

  std::optional<std::string> Write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = write(fd_, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      // A write that takes nothing would never end; report it as the full disk it means.
      if (written <= 0) return SystemError("cannot write", path_, written < 0 ? errno : ENOSPC);
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
  }

  // The old file's mode and, where this process may give it, its owner and group: the
  // administrator chose them so that svnserve can read the files and others cannot. With
  // no old file to copy from, the file keeps mkstemp's owner-only mode.
  std::optional<std::string> Finish(const struct stat* like) {
    if (like != nullptr) {
      struct stat own {};
      if (fstat(fd_, &own) != 0) return SystemError("cannot read the state of", path_, errno);
      if ((own.st_uid != like->st_uid || own.st_gid != like->st_gid) && fchown(fd_, like->st_uid, like->st_gid) != 0 &&
          errno != EPERM) {
        return SystemError("cannot set the owner of", path_, errno);
      }
      // After fchown, which may clear set-ID bits.
      if (fchmod(fd_, like->st_mode & 07777) != 0) return SystemError("cannot set the mode of", path_, errno);
    }
    if (fsync(fd_) != 0) return SystemError("cannot flush", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return SystemError("cannot close", path_, errno);
    return std::nullopt;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

/// One of the two files: where it lives and what stat said of the old one.
struct Target {
  std::string path;
  bool known = false;  // stat succeeded; `old` is valid
  struct stat old {};
};

// Both files must exist already (an administrator creates them); only their absence stops
// the run here. Any other failure to look is left to the writes, which then say why. A
// directory (or device) under either name is no file svnserve could read, and renaming
// over it could not be undone as a file's can.
std::optional<std::string> Look(Target& target) {
  if (stat(target.path.c_str(), &target.old) == 0) {
    target.known = true;
    if (!S_ISREG(target.old.st_mode)) return target.path + " is not a regular file";
  } else if (errno == ENOENT) {
    return SystemError("cannot find", target.path, ENOENT);
  }
  return std::nullopt;
}

std::optional<std::string> Prepare(TempFile& temp, const std::string& dir, std::string_view name,
                                   std::string_view text) {
  if (auto error = temp.Create(dir, name)) return error;
  return temp.Write(text);
}

// svnserve rejects a malformed authz as a whole, locking out every user of the root, so a
// new one only replaces the old one once Subversion's own checker accepts it.
std::optional<std::string> Validate(const std::string& authz, const SvnTools& tools) {
  return RunSvnTool(tools.svnauthz, {"validate", "--", authz}, tools);
}

// Swaps the new passwd with the old one, so that the old one is still at hand under the
// temporary name should the authz rename then fail. A file system that cannot swap gets
// a plain rename, which cannot be undone.
bool SwapInto(TempFile& temp, const std::string& target, bool& swapped) {
  swapped = renameat2(AT_FDCWD, temp.Path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
  if (swapped) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (rename(temp.Path().c_str(), target.c_str()) != 0) return false;
  temp.Release();
  return true;
}

std::optional<std::string> SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("cannot open", dir, errno);
  const int synced = fsync(fd);
  const int error = errno;
  close(fd);
  // Some file systems cannot flush a directory (EINVAL); the renames are then as durable
  // as they can be made.
  if (synced != 0 && error != EINVAL) return SystemError("cannot flush", dir, error);
  return std::nullopt;
}

std::optional<std::string> WriteLocked(const std::string& dir, const AccessFiles& files, const SvnTools& tools) {
  Target authz{dir + "/authz"}, passwd{dir + "/passwd"};
  if (auto error = Look(authz)) return error;
  if (auto error = Look(passwd)) return error;

  TempFile new_authz, new_passwd;
  if (auto error = Prepare(new_authz, dir, "authz", files.authz)) return error;
  if (auto error = Prepare(new_passwd, dir, "passwd", files.passwd)) return error;
  if (auto error = Validate(new_authz.Path(), tools)) return error;
  if (auto error = new_authz.Finish(authz.known ? &authz.old : nullptr)) return error;
  if (auto error = new_passwd.Finish(passwd.known ? &passwd.old : nullptr)) return error;

  bool swapped = false;
  if (!SwapInto(new_passwd, passwd.path, swapped)) return SystemError("cannot replace", passwd.path, errno);
  if (rename(new_authz.Path().c_str(), authz.path.c_str()) != 0) {
    const int error = errno;
    if (swapped) {
      renameat2(AT_FDCWD, new_passwd.Path().c_str(), AT_FDCWD, passwd.path.c_str(), RENAME_EXCHANGE);
      return SystemError("cannot replace", authz.path, error);
    }
    return SystemError("cannot replace", authz.path, error) + " (passwd was already replaced)";
  }
  new_authz.Release();
  // The new pair is in place; what remains is making the renames survive a crash.
  if (auto error = SyncDirectory(dir)) return "the new files are in place, but " + *error;
  return std::nullopt;
}

}  // namespace

// The absolute form is the key of the directory's lock, and an argument that svnauthz can
// never take for an option.
std::pair<std::string, std::optional<std::string>> AbsoluteConfDirectory(std::string_view conf_dir) {
  if (!conf_dir.empty() && conf_dir.front() == '/') return {CleanPath(conf_dir), std::nullopt};
  std::vector<char> cwd(4096);
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return {"", SystemError("cannot resolve", std::string(conf_dir), errno)};
    cwd.resize(cwd.size() * 2);
  }
  return {CleanPath(std::string(cwd.data()) + "/" + std::string(conf_dir)), std::nullopt};
}

std::optional<std::string> WriteAccessFiles(std::string_view conf_dir, const AccessFiles& files,
                                            const SvnTools& tools, const std::function<void()>& written) {
  const auto [dir, error] = AbsoluteConfDirectory(conf_dir);
  if (error) return error;
  std::lock_guard<std::mutex> hold(DirectoryLock(dir));
  auto failure = WriteLocked(dir, files, tools);
  // Still under the lock, so that what `written` records follows the order of the writes.
  if (!failure && written) written();
  return failure;
}

}  // namespace repo_service
