/*
 * Maps a URL path under a prefix to a regular file below a directory and keeps its open descriptor
 * in a cache keyed by the cleaned path. Serve percent-decodes the part after the prefix and cleans
 * it with CleanUrlPath so it cannot rise above the directory. It then answers from the cache,
 * checks the file again with stat once an entry is over a second old, or opens and caches the
 * file. The mutex guards only the map; stat and open run unlocked. Answers hold a shared OpenFile,
 * so a descriptor stays open while an answer uses it, even after its entry is dropped.
 */
#include "http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "base/time_text.h"
#include "http/url_decode.h"

namespace http {
namespace {

// Bound on cached descriptors; reaching it empties the whole cache at once rather than evicting
// one entry (see the end of Serve).
constexpr std::size_t kMostOpenFiles = 256;
// How long an entry is answered without any stat, so a change on disk shows within this time.
constexpr std::chrono::seconds kRecheckAfter{1};

}  // namespace

// Runs when the last shared_ptr to the file is released, which can be after its cache entry was
// replaced or cleared.
OpenFile::~OpenFile() { ::close(fd_); }

// Splits on every slash, drops empty and "." parts, and lets ".." pop the previous part, or
// nothing at the root. Example: "//a/./b/../c/" keeps a and c and gives "/a/c"; "/.." gives "/".
std::string CleanUrlPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The test is <= so that a part after the last slash is still read; an empty path runs once and
  // yields "/".
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string clean;
  for (auto part : parts) {
    clean.push_back('/');
    clean.append(part);
  }
  return clean.empty() ? "/" : clean;
}

// Lowercases the extension before comparing, so ".PNG" finds ".png"; the table's entries must stay
// lowercase for this to match.
std::string_view ContentTypeFor(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".js", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},     {".htm", "text/html; charset=utf-8"},
      {".json", "application/json"},             {".map", "application/json"},
      {".png", "image/png"},                     {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                   {".gif", "image/gif"},
      {".svg", "image/svg+xml"},                 {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},                    {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                      {".eot", "application/vnd.ms-fontobject"},
      {".txt", "text/plain; charset=utf-8"},     {".xml", "text/xml; charset=utf-8"},
  };
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  // A dot that comes before the last slash, as in "/v1.2/README", belongs to a directory and gives
  // no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string_view ext = name.substr(dot);
  for (const auto& [known, type] : kTypes) {
    if (ext.size() == known.size() && std::equal(ext.begin(), ext.end(), known.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return type;
    }
  }
  return "application/octet-stream";
}

StaticFiles::StaticFiles(std::string url_prefix, std::string directory)
    : url_prefix_(std::move(url_prefix)), directory_(std::move(directory)) {}

// A plain prefix test would let "/staticx" match; the next character must end the path or be a
// slash.
bool StaticFiles::Matches(std::string_view path) const {
  if (!path.starts_with(url_prefix_)) return false;
  return path.size() == url_prefix_.size() || path[url_prefix_.size()] == '/';
}

StaticFiles::Answer StaticFiles::Serve(const Request& request) const {
  Answer answer;
  // Decoded after the prefix is cut, with '+' kept literal. A malformed escape gives 404, and so
  // does an encoded NUL, because c_str would end the file name at it.
  auto decoded = PercentDecode(std::string_view(request.path).substr(url_prefix_.size()), false);
  if (!decoded || decoded->find('\0') != std::string::npos) return answer;
  std::string relative = CleanUrlPath(*decoded);
  // The bare prefix, or a path that cleans to the root, names the directory itself, which is never
  // listed.
  if (relative == "/") return answer;

  // Fills the captured answer, which starts as 404. It gives 304 only when If-Modified-Since
  // repeats the exact date text sent before, compared as strings; otherwise 200 with the shared
  // file.
  auto answer_from = [&](const Cached& entry) {
    answer.last_modified = entry.last_modified;
    answer.content_type = std::string(ContentTypeFor(relative));
    if (request.Header("if-modified-since") == answer.last_modified) {
      answer.status = 304;
    } else {
      answer.status = 200;
      answer.file = entry.file;
    }
    return answer;
  };

  // Like a web server's open-file cache: a descriptor is trusted for a second, then the
  // file is looked at again (replaced, changed or removed files are noticed within that).
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    auto hit = cache_.find(relative);
    if (hit != cache_.end() && now - hit->second.checked_at < kRecheckAfter) return answer_from(hit->second);
  }

  std::string file = directory_ + relative;
  struct stat info {};
  // A missing or non-regular path also drops its cached entry, so the descriptor of a removed file
  // is released.
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::lock_guard lock(mutex_);
    cache_.erase(relative);
    return answer;
  }
  // Nanosecond mtime together with size and inode reveals a rewrite in place or a replacement by a
  // new file.
  long long mtime_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  {
    std::lock_guard lock(mutex_);
    auto hit = cache_.find(relative);
    if (hit != cache_.end() && hit->second.mtime_ns == mtime_ns && hit->second.size == info.st_size &&
        hit->second.inode == info.st_ino) {
      // The file is the one cached, so its one-second window restarts and the descriptor is
      // reused.
      hit->second.checked_at = now;
      return answer_from(hit->second);
    }
  }
  // O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return answer;
  struct stat opened {};
  // fstat checks what was actually opened, since the path may have changed after the stat.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return answer;
  }
  // HttpDate takes whole seconds, so Last-Modified drops the nanoseconds used for revalidation.
  Cached entry{mtime_ns, opened.st_size, opened.st_ino, base::HttpDate(opened.st_mtim.tv_sec), now,
               std::make_shared<const OpenFile>(fd, static_cast<long long>(opened.st_size))};
  std::lock_guard lock(mutex_);
  if (cache_.size() >= kMostOpenFiles) cache_.clear();
  // Assigning into the map replaces any entry that another request cached for this path in the
  // meantime.
  return answer_from(cache_[relative] = std::move(entry));
}

}  // namespace http
