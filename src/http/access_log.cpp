/*
 * Formats access-log and recovery lines. Access lines go to a single AccessLogWriter, created at
 * first use, whose own thread writes them to standard output in batches. Recovery lines go
 * straight to standard error. Both writes hold g_output_mutex, so a batch and a recovery line are
 * never written at the same moment.
 */
#include "http/access_log.h"

#include "base/time_text.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace http {
namespace {

// Held by every write to stdout or stderr in this file.
std::mutex g_output_mutex;

/// Collects access-log lines and writes them to standard output in batches from its own
/// thread (at least every 50 ms), so a request never waits on a write to the terminal or
/// pipe. Whatever is pending is written when the process ends normally. Safe from any thread.
class AccessLogWriter {
 public:
  // The thread starts in the constructor. flusher_ is declared last, so the mutex, condition
  // variable, buffer and flag it uses are already initialised when Run begins.
  AccessLogWriter() : flusher_([this] { Run(); }) {}
  // Setting stopping_ under the lock and then notifying makes Run do one last pass over whatever
  // is pending and return. Joining ensures that pass is written before the writer is gone.
  ~AccessLogWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    flusher_.join();
  }

  void Append(std::string_view line) {
    std::lock_guard lock(mutex_);
    pending_.append(line);
    // Only a buffer of 64 KiB or more wakes the flusher early; smaller amounts wait for the 50 ms
    // timeout.
    if (pending_.size() >= kEagerFlushBytes) wake_.notify_one();
  }

 private:
  static constexpr std::size_t kEagerFlushBytes = 64 * 1024;

  void Run() {
    std::string batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Wakes after 50 ms, or sooner when stopping or when 64 KiB are pending. The write below
      // runs in every case, and an empty batch is skipped.
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_ || pending_.size() >= kEagerFlushBytes; });
      // batch is always empty here, so the swap hands the pending text over without copying and
      // leaves pending_ empty. Append can keep adding while the write runs unlocked.
      batch.swap(pending_);
      // Read before unlocking, so the final pass includes every line appended before the
      // destructor set the flag.
      bool last = stopping_;
      lock.unlock();
      if (!batch.empty()) {
        std::lock_guard output(g_output_mutex);
        std::fwrite(batch.data(), 1, batch.size(), stdout);
        std::fflush(stdout);
        batch.clear();
      }
      if (last) return;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  bool stopping_ = false;
  std::thread flusher_;
};

// A function-local static, built on the first access line and destroyed at normal exit, when its
// destructor writes what is pending.
AccessLogWriter& Writer() {
  static AccessLogWriter writer;
  return writer;
}

std::string LocalStamp() {
  // Formatting the stamp costs more than the rest of the line; it changes once a second.
  thread_local std::time_t cached_second = -1;
  thread_local std::string cached;
  std::time_t now = std::time(nullptr);
  if (now == cached_second) return cached;
  cached_second = now;
  cached = base::LocalTimeText("%Y/%m/%d - %H:%M:%S");
  return cached;
}

// Picks the unit by size: 850 µs gives "850.000µs", 1500 µs gives "1.500ms", 2,500,000 µs gives
// "2.500s".
std::string Duration(std::chrono::steady_clock::duration took) {
  double us = std::chrono::duration<double, std::micro>(took).count();
  char buffer[32];
  if (us < 1000) {
    std::snprintf(buffer, sizeof buffer, "%.3fµs", us);
  } else if (us < 1000000) {
    std::snprintf(buffer, sizeof buffer, "%.3fms", us / 1000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3fs", us / 1000000);
  }
  return buffer;
}

}  // namespace

void WriteAccessLog(int status, std::chrono::steady_clock::duration took, std::string_view client,
                    std::string_view method, std::string_view path) {
  char line[2048];
  // Status is 3 wide, duration 13 and client 15, both right-aligned, and method 7, left-aligned.
  // The path is cut to 1900 bytes so the line fits the 2048-byte buffer.
  int n = std::snprintf(line, sizeof line, "[TARN] %s | %3d | %13s | %15.*s | %-7.*s \"%.*s\"\n", LocalStamp().c_str(),
                        status, Duration(took).c_str(), static_cast<int>(client.size()), client.data(),
                        static_cast<int>(method.size()), method.data(),
                        static_cast<int>(std::min<size_t>(path.size(), 1900)), path.data());
  if (n <= 0) return;
  // snprintf returns the length it would have written, so the length is capped to what the buffer
  // actually holds.
  Writer().Append(std::string_view(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1)));
}

void WriteRecoveryLog(std::string_view what, std::string_view method, std::string_view path) {
  std::lock_guard lock(g_output_mutex);
  std::fprintf(stderr, "[Recovery] %s panic recovered: %.*s (%.*s %.*s)\n", LocalStamp().c_str(),
               static_cast<int>(what.size()), what.data(), static_cast<int>(method.size()), method.data(),
               static_cast<int>(path.size()), path.data());
  std::fflush(stderr);
}

}  // namespace http
