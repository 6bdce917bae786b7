// Reading the pair that is in place now, for comparing it with what a run would write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/service/access_files.h"

namespace repo_service {
namespace {

// The cap of 64 MiB (64 << 20 bytes) is checked twice: against the size fstat reports, and again
// while reading, since the file can grow after fstat.
constexpr off_t kMaxFileBytes = 64 << 20;

std::optional<std::string> ReadWhole(const std::string& path, std::string& out) {
  auto failed = [&](std::string_view what, int error) {
    return std::string(what) + " " + path + ": " + std::generic_category().message(error);
  };
  // O_NONBLOCK keeps a FIFO under this name from blocking the open before the S_ISREG check can
  // refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return failed(errno == ENOENT ? "cannot find" : "cannot open", errno);
  struct stat st {};
  std::optional<std::string> error;
  if (fstat(fd, &st) != 0) {
    error = failed("cannot read the state of", errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
  } else if (st.st_size > kMaxFileBytes) {
    error = path + " is larger than 64 MiB";
  } else {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    // The file may change size under us (an editor saving it): read to its end as it is now.
    for (;;) {
      // A full buffer grows by 4096 so that a file grown since fstat keeps being read; a 100-byte
      // file fills 100, grows to 4196, then read returns 0.
      if (have == out.size()) out.resize(out.size() + 4096);
      const ssize_t got = read(fd, out.data() + have, out.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = failed("cannot read", errno);
        break;
      }
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
      if (have > static_cast<std::size_t>(kMaxFileBytes)) {
        error = path + " is larger than 64 MiB";
        break;
      }
    }
    // Trims the unused growth, or the tail of a file that shrank, leaving exactly the bytes read.
    out.resize(have);
  }
  close(fd);
  return error;
}

}  // namespace

// Reads authz, then passwd; the first failure returns no files and its message, while success
// returns an empty message.
std::pair<std::optional<AccessFiles>, std::string> ReadAccessFiles(std::string_view conf_dir) {
  const auto [dir, unresolved] = AbsoluteConfDirectory(conf_dir);
  if (unresolved) return {std::nullopt, *unresolved};
  AccessFiles files;
  if (auto error = ReadWhole(dir + "/authz", files.authz)) return {std::nullopt, *error};
  if (auto error = ReadWhole(dir + "/passwd", files.passwd)) return {std::nullopt, *error};
  return {std::move(files), std::string()};
}

}  // namespace repo_service
