/*
 * Keeps one append-only log file below a size limit: sink_it_ formats each entry, opens the file
 * lazily and, when the line would take a non-empty file past max_bytes_, Rotate renames the file
 * to a timestamped backup. Rotate passes each renamed backup to Enqueue, whose queue is drained by
 * one worker thread that prunes old backups and then gzips the new one. fd_, size_ and
 * last_backup_time_ belong to the sink path under spdlog's sink mutex; the worker shares only
 * queue_, stopping_ and the directory. The destructor lets the worker empty the queue before
 * joining it.
 */
#include "app/global/rotating_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <spdlog/pattern_formatter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace global {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// "YYYY-MM-DDTHH-MM-SS.mmm"
constexpr std::size_t kStampSize = 23;
constexpr std::string_view kGzipSuffix = ".gz";

// Loops because write may take fewer bytes than asked; EINTR retries, and any other error returns
// false.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly count digits from pos and rejects any non-digit, e.g. "0501" at pos 0 with count 2
// gives 5.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int* value) {
  *value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

RotatingFileSink::RotatingFileSink(fs::path file, std::uint64_t max_bytes,
                                   std::size_t max_backups, std::chrono::seconds max_age)
    : file_(std::move(file)), max_bytes_(max_bytes), max_backups_(max_backups),
      max_age_(max_age) {
  // Entries arrive fully formatted; the file holds one per line.
  formatter_ = std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local,
                                                           "\n");
}

// stopping_ is set under the lock so a waiting worker cannot miss it; the join waits for every
// queued backup.
RotatingFileSink::~RotatingFileSink() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  queue_ready_.notify_all();
  if (worker_.joinable()) worker_.join();
  CloseFile();
}

// E.g. 10:20:30.250 UTC on 2024-05-01 for app.log gives app-2024-05-01T10-20-30.250.log; the name
// carries no directory.
std::string RotatingFileSink::BackupName(const fs::path& file, Clock::time_point when) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02d.%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis % 1000));
  return file.stem().string() + "-" + stamp + file.extension().string();
}

std::optional<Clock::time_point> RotatingFileSink::BackupTime(const fs::path& file,
                                                              std::string_view name) {
  const std::string prefix = file.stem().string() + "-";
  const std::string extension = file.extension().string();
  // A name ending in .gz.partial keeps its suffix and fails the length check, so unfinished
  // archives are never treated as backups.
  if (name.ends_with(kGzipSuffix)) name.remove_suffix(kGzipSuffix.size());
  if (name.size() != prefix.size() + kStampSize + extension.size() || !name.starts_with(prefix) ||
      !name.ends_with(extension)) {
    return std::nullopt;
  }
  const std::string_view stamp = name.substr(prefix.size(), kStampSize);
  std::tm utc{};
  int millis = 0;
  if (!ReadDigits(stamp, 0, 4, &utc.tm_year) || stamp[4] != '-' ||
      !ReadDigits(stamp, 5, 2, &utc.tm_mon) || stamp[7] != '-' ||
      !ReadDigits(stamp, 8, 2, &utc.tm_mday) || stamp[10] != 'T' ||
      !ReadDigits(stamp, 11, 2, &utc.tm_hour) || stamp[13] != '-' ||
      !ReadDigits(stamp, 14, 2, &utc.tm_min) || stamp[16] != '-' ||
      !ReadDigits(stamp, 17, 2, &utc.tm_sec) || stamp[19] != '.' ||
      !ReadDigits(stamp, 20, 3, &millis)) {
    return std::nullopt;
  }
  // struct tm counts years from 1900 and months from 0, the inverse of BackupName's formatting.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t seconds = timegm(&utc);
  return Clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

// Directory errors are ignored because open then fails and the entry is dropped; size_ starts at
// the file's current length, so an appended file still rotates on time.
bool RotatingFileSink::EnsureOpen() {
  if (fd_ >= 0) return true;
  if (file_.has_parent_path()) {
    std::error_code ignored;
    fs::create_directories(file_.parent_path(), ignored);
  }
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat info {};
  size_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return true;
}

// Zeroing size_ lets the next EnsureOpen read the size of whatever file it opens.
void RotatingFileSink::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

void RotatingFileSink::Rotate() {
  CloseFile();
  // Backup names must be unique and ordered by the time in them, even when several
  // rotations fall into one millisecond.
  Clock::time_point when = std::max(
      std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()),
      std::chrono::time_point_cast<std::chrono::milliseconds>(last_backup_time_ +
                                                              std::chrono::milliseconds(1)));
  fs::path backup;
  // A file of that name, plain or gzipped, can already exist when the clock is behind an earlier
  // run's backups.
  for (;;) {
    backup = file_.parent_path() / BackupName(file_, when);
    std::error_code ec;
    if (!fs::exists(backup, ec) && !fs::exists(fs::path(backup) += kGzipSuffix, ec)) break;
    when += std::chrono::milliseconds(1);
  }
  last_backup_time_ = when;
  // When the rename fails, the same file is reopened and appended to; only a renamed backup
  // reaches the worker.
  if (std::rename(file_.c_str(), backup.c_str()) == 0) Enqueue(std::move(backup));
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  if (!EnsureOpen()) return;
  // Requiring size_ > 0 keeps a line longer than max_bytes_ from rotating an empty file; e.g. with
  // max_bytes_ 100 and size_ 90, a 20-byte line rotates first.
  if (size_ > 0 && size_ + line.size() > max_bytes_) {
    Rotate();
    if (!EnsureOpen()) return;
  }
  if (WriteAll(fd_, line.data(), line.size())) size_ += line.size();
}

// Starting the worker under the lock at the first backup means at most one is ever created.
void RotatingFileSink::Enqueue(fs::path backup) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(backup));
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
  }
  queue_ready_.notify_one();
}

// The lock is dropped while working, so Enqueue can add backups meanwhile.
void RotatingFileSink::WorkerLoop() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to do
    fs::path backup = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // Prune first so that a backup about to be removed is not compressed for nothing.
    Prune();
    Compress(backup);
    lock.lock();
  }
}

// A read error, a short gzwrite or a failing gzclose (which flushes the stream) leaves the plain
// backup; it is removed only after the archive is renamed into place.
void RotatingFileSink::Compress(const fs::path& backup) const {
  const int in = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;  // already pruned
  const fs::path target = fs::path(backup) += kGzipSuffix;
  // Written under a name that is no backup name, then renamed, so that a half-written
  // archive is never taken for a backup.
  const fs::path partial = fs::path(target) += ".partial";
  gzFile out = gzopen(partial.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = gzwrite(out, buffer, static_cast<unsigned>(n)) == n;
  }
  ::close(in);
  if (out != nullptr && gzclose(out) != Z_OK) ok = false;
  std::error_code ec;
  if (ok) fs::rename(partial, target, ec);
  if (!ok || ec) {
    // The uncompressed backup stays; nothing is lost.
    fs::remove(partial, ec);
    return;
  }
  fs::remove(backup, ec);
}

// Newest times come first; the first max_backups_ times not older than max_age_ are kept and every
// file of any other time is removed, e.g. the sixth of six fresh backups with max_backups_ 5.
void RotatingFileSink::Prune() const {
  // A backup may briefly exist both plain and compressed; both files share its time.
  std::map<Clock::time_point, std::vector<fs::path>, std::greater<>> backups;
  std::error_code ec;
  const fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const auto when = BackupTime(file_, name)) backups[*when].push_back(it->path());
  }
  const Clock::time_point oldest_kept = Clock::now() - max_age_;
  std::size_t kept = 0;
  for (const auto& [when, paths] : backups) {
    if (kept < max_backups_ && when >= oldest_kept) {
      ++kept;
      continue;
    }
    // Removal errors are ignored; leftovers are retried at the next prune.
    for (const fs::path& path : paths) fs::remove(path, ec);
  }
}

}  // namespace global
