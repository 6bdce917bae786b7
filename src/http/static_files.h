#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/context.h"

namespace http {

/// Serves the regular files below one directory for GET and HEAD, never a listing and never
/// anything outside it. Contents of small files are kept in memory and revalidated with one
/// stat per request. Safe for concurrent use.
class StaticFiles {
 public:
  StaticFiles(std::string url_prefix, std::string directory);

  /// True when the path lies under the prefix ("/static" or "/static/...").
  bool Matches(std::string_view path) const;

  struct Answer {
    int status = 404;
    std::string content_type;
    std::string last_modified;
    std::shared_ptr<const std::string> body;  // null for 404 and 304
  };
  /// The answer for a GET or HEAD of this path (404 for anything that is not a regular file).
  Answer Serve(const Request& request) const;

 private:
  struct Cached {
    long long mtime_ns = 0;
    long long size = 0;
    std::shared_ptr<const std::string> body;
  };
  std::string url_prefix_;
  std::string directory_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, Cached> cache_;
  mutable std::size_t cached_bytes_ = 0;
};

/// Cleans a slash-separated path the way URL paths are cleaned: repeated slashes and "."
/// removed, ".." resolved, never rising above the root. The result starts with "/".
std::string CleanUrlPath(std::string_view path);

/// Content type for a file name, by its extension.
std::string_view ContentTypeFor(std::string_view file_name);

}  // namespace http
