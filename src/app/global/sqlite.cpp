#include "app/global/sqlite.h"

#include "base/time_text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "app/global/run_mode.h"

namespace global {
namespace {

// Every handle's generation is unique in the process, so a thread's cached connection
// is never mistaken for one to a database opened later.
std::atomic<std::uint64_t> g_last_generation{0};

// The connection first, its kept statements after it: members go in reverse order, and the
// engine does not close a connection whose statements are still prepared.
struct ThreadConnection {
  std::uint64_t generation = 0;
  std::unique_ptr<::SQLite::Database> db;
  std::vector<std::pair<std::string, std::unique_ptr<::SQLite::Statement>>> kept;  // most recent last

  void Reset() {
    kept.clear();
    db.reset();
    generation = 0;
  }
};

constexpr std::size_t kKeptStatements = 32;

thread_local ThreadConnection t_connection;

// The BusyDeadline in force on this thread, and when the current wait for a lock began.
thread_local std::optional<std::chrono::steady_clock::time_point> t_busy_deadline;
thread_local std::chrono::steady_clock::time_point t_busy_since;

// The engine's own busy timeout, with an end that the thread's BusyDeadline may bring
// forward. The engine calls it with 0 at the start of each wait for a lock.
int WaitWhileBusy(void*, int attempts) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (attempts == 0) t_busy_since = now;
  auto give_up = t_busy_since + kBusyTimeout;
  if (t_busy_deadline && *t_busy_deadline < give_up) give_up = *t_busy_deadline;
  if (now >= give_up) return 0;
  // Short sleeps first, as the engine's own handler does: most locks are held for moments.
  static constexpr int kSleepsMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kLast = static_cast<int>(std::size(kSleepsMs)) - 1;
  const steady_clock::duration sleep = milliseconds(kSleepsMs[std::min(attempts, kLast)]);
  std::this_thread::sleep_for(std::min(sleep, give_up - now));
  return 1;
}

std::unique_ptr<::SQLite::Database> OpenFile(const std::string& name) {
  auto db = std::make_unique<::SQLite::Database>(
      name, ::SQLite::OPEN_READWRITE | ::SQLite::OPEN_CREATE | ::SQLite::OPEN_URI, 0);
  sqlite3_busy_handler(db->getHandle(), &WaitWhileBusy, nullptr);
  return db;
}

void PrepareConnection(::SQLite::Database& db) {
  // The journal mode doubles as the first statement: it fails when the file cannot be
  // used, which opening alone does not always notice.
  db.exec("PRAGMA journal_mode=WAL");
  db.exec("PRAGMA synchronous=NORMAL");
  db.exec("PRAGMA journal_size_limit=" + std::to_string(kWalKeptBytes));
}

std::unique_ptr<::SQLite::Database> Connect(const std::string& name) {
  auto db = OpenFile(name);
  PrepareConnection(*db);
  return db;
}

// Takes group and other permissions away from `path` if it exists. A file that already
// held something is reported: an earlier version left it readable by others.
void Tighten(const std::string& path, std::vector<TightenedFile>& tightened) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const unsigned mode = info.st_mode & 07777;
  if ((mode & 077) == 0) return;
  if (::chmod(path.c_str(), mode & ~077u) != 0) {
    throw ::SQLite::Exception("cannot make " + path + " private: " + std::strerror(errno));
  }
  if (info.st_size > 0) tightened.push_back(TightenedFile{path, mode});
}

}  // namespace

void WriteSqlLog(std::ostream& out, const SqlLogEntry& entry, bool debug) {
  const bool failed = !entry.error.empty();
  const bool slow = entry.elapsed >= kSlowStatement;
  if (!failed && !slow && !debug) return;

  std::ostringstream line;
  line << base::LocalTimeText("%Y/%m/%d %H:%M:%S") << " [SQL] ";
  if (failed) line << "error: " << entry.error << ' ';
  else if (slow) line << "SLOW SQL >= " << kSlowStatement.count() << "ms ";
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3fms",
                std::chrono::duration<double, std::milli>(entry.elapsed).count());
  line << '[' << elapsed << "] [rows:" << entry.rows << "] " << entry.sql << '\n';

  static std::mutex mutex;
  std::lock_guard lock(mutex);
  out << line.str() << std::flush;
}

BusyDeadline::BusyDeadline(std::chrono::steady_clock::time_point deadline)
    : previous_(t_busy_deadline.value_or(std::chrono::steady_clock::time_point{})),
      had_previous_(t_busy_deadline.has_value()) {
  t_busy_deadline = deadline;
}

BusyDeadline::~BusyDeadline() {
  if (had_previous_) t_busy_deadline = previous_;
  else t_busy_deadline.reset();
}

std::vector<TightenedFile> SqliteHandle::Open(const std::string& name) {
  auto db = OpenFile(name);
  // The engine names the file it opened (a URI or a relative name resolved); a database
  // without a file (":memory:", "") has nothing to protect.
  const char* file = sqlite3_db_filename(db->getHandle(), "main");
  const std::string path = file ? file : "";
  std::vector<TightenedFile> tightened;
  if (!path.empty()) {
    for (const char* suffix : {"", "-wal", "-shm"}) Tighten(path + suffix, tightened);
  }
  PrepareConnection(*db);
  name_ = name;
  wal_path_ = path.empty() ? "" : path + "-wal";
  next_truncate_ = {};
  const std::uint64_t generation = ++g_last_generation;
  generation_.store(generation, std::memory_order_release);
  open_.store(true, std::memory_order_release);
  t_connection.Reset();
  t_connection.db = std::move(db);
  t_connection.generation = generation;
  return tightened;
}

void SqliteHandle::Close() {
  open_.store(false, std::memory_order_release);
  generation_.store(++g_last_generation, std::memory_order_release);
  t_connection.Reset();
}

::SQLite::Database& SqliteHandle::Connection() {
  if (!IsOpen()) throw DatabaseNotOpen();
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  if (t_connection.generation != generation || !t_connection.db) {
    t_connection.Reset();
    t_connection.db = Connect(name_);
    t_connection.generation = generation;
  }
  return *t_connection.db;
}

::SQLite::Statement& SqliteHandle::KeptStatement(std::string_view sql) {
  ::SQLite::Database& db = Connection();
  auto& kept = t_connection.kept;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].first != sql) continue;
    std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                kept.end());
    return *kept.back().second;
  }
  auto statement = std::make_unique<::SQLite::Statement>(db, std::string(sql));
  if (kept.size() >= kKeptStatements) kept.erase(kept.begin());
  kept.emplace_back(std::string(sql), std::move(statement));
  return *kept.back().second;
}

bool SqliteHandle::TruncateWalIfGrown(std::chrono::milliseconds wait) {
  ::SQLite::Database& db = Connection();
  struct stat info {};
  const auto now = std::chrono::steady_clock::now();
  if (now < next_truncate_) return false;
  if (wal_path_.empty() || ::stat(wal_path_.c_str(), &info) != 0 || info.st_size <= kWalKeptBytes) return false;
  BusyDeadline limit(now + wait);
  int log_frames = 0, copied_frames = 0;
  const int status =
      sqlite3_wal_checkpoint_v2(db.getHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &copied_frames);
  if (status == SQLITE_OK) return true;
  next_truncate_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  return false;
}

void SqliteHandle::Log(const SqlLogEntry& entry) const { WriteSqlLog(std::cout, entry, IsDebug()); }

SqliteHandle& SQLite() {
  static SqliteHandle handle;
  return handle;
}

}  // namespace global
