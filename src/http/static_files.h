#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/context.h"

namespace http {

/// An open, read-only file whose descriptor is closed when the last user lets go. Reads use
/// explicit offsets (sendfile/pread), so one handle serves any number of threads at once.
class OpenFile {
 public:
  OpenFile(int fd, long long size) : fd_(fd), size_(size) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Fd() const { return fd_; }
  long long Size() const { return size_; }

 private:
  int fd_;
  long long size_;
};

/// Serves the regular files below one directory for GET and HEAD, never a listing and never
/// anything outside it. Open descriptors are kept and revalidated with one stat per request,
/// and the connection sends them with sendfile, so file bytes never pass through user space.
/// Safe for concurrent use.
class StaticFiles {
 public:
  StaticFiles(std::string url_prefix, std::string directory);

  /// True when the path lies under the prefix ("/static" or "/static/...").
  bool Matches(std::string_view path) const;

  struct Answer {
    int status = 404;
    std::string content_type;
    std::string last_modified;
    std::shared_ptr<const OpenFile> file;  // null for 404 and 304
  };
  /// The answer for a GET or HEAD of this path (404 for anything that is not a regular file).
  Answer Serve(const Request& request) const;

 private:
  struct Cached {
    long long mtime_ns = 0;
    long long size = 0;
    unsigned long long inode = 0;
    std::string last_modified;
    std::chrono::steady_clock::time_point checked_at;
    std::shared_ptr<const OpenFile> file;
  };
  std::string url_prefix_;
  std::string directory_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, Cached> cache_;
};

/// Cleans a slash-separated path the way URL paths are cleaned: repeated slashes and "."
/// removed, ".." resolved, never rising above the root. The result starts with "/".
std::string CleanUrlPath(std::string_view path);

/// Content type for a file name, by its extension.
std::string_view ContentTypeFor(std::string_view file_name);

}  // namespace http
