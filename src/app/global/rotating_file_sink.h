#pragma once
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace global {

/// An spdlog sink that appends each entry, followed by a line break, to one file and
/// keeps that file below a size limit.
///
/// Before an entry that would take a non-empty file past `max_bytes`, the file is moved
/// aside as "<stem>-<UTC YYYY-MM-DDTHH-MM-SS.mmm><extension>" (app.log becomes
/// app-2024-05-01T10-20-30.000.log) and a new file is begun. A background thread then
/// gzips the backup (adding ".gz" and removing the uncompressed file) and removes backups
/// beyond the newest `max_backups` or older than `max_age`, judged by the time in their
/// names.
///
/// The file and its directory are created at the first entry, not before; an existing
/// file is appended to. When the directory cannot be created or the file cannot be
/// written, that entry is lost and the next entry tries again.
///
/// Safe for concurrent use (spdlog's sink mutex serialises entries). Destruction waits
/// for the queued compression and removal to finish.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr std::uint64_t kDefaultMaxBytes = 100ull * 1024 * 1024;
  static constexpr std::size_t kDefaultMaxBackups = 5;
  static constexpr std::chrono::hours kDefaultMaxAge{5 * 24};

  explicit RotatingFileSink(std::filesystem::path file,
                            std::uint64_t max_bytes = kDefaultMaxBytes,
                            std::size_t max_backups = kDefaultMaxBackups,
                            std::chrono::seconds max_age = kDefaultMaxAge);
  ~RotatingFileSink() override;

  RotatingFileSink(const RotatingFileSink&) = delete;
  RotatingFileSink& operator=(const RotatingFileSink&) = delete;

  const std::filesystem::path& File() const { return file_; }

  /// The name a backup of `file` moved aside at `when` gets, e.g.
  /// BackupName("access.log", t) == "access-2024-05-01T10-20-30.000.log".
  static std::string BackupName(const std::filesystem::path& file,
                                std::chrono::system_clock::time_point when);
  /// The time in a backup name of `file` (with or without ".gz"), or nullopt when
  /// `name` is not a backup of that file.
  static std::optional<std::chrono::system_clock::time_point> BackupTime(
      const std::filesystem::path& file, std::string_view name);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  bool EnsureOpen();
  void CloseFile();
  void Rotate();

  // Background work: compression of moved-aside files and pruning of old backups.
  void Enqueue(std::filesystem::path backup);
  void WorkerLoop();
  void Compress(const std::filesystem::path& backup) const;
  void Prune() const;

  const std::filesystem::path file_;
  const std::uint64_t max_bytes_;
  const std::size_t max_backups_;
  const std::chrono::seconds max_age_;

  // Guarded by the sink mutex.
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::chrono::system_clock::time_point last_backup_time_{};

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<std::filesystem::path> queue_;  // guarded by queue_mutex_
  bool stopping_ = false;                    // guarded by queue_mutex_
  std::thread worker_;                       // started at the first rotation
};

}  // namespace global
