#include "app/global/sqlite.h"

#include "base/time_text.h"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/global/run_mode.h"

namespace global {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Every handle's generation is unique in the process, so a thread's cached connection
// is never mistaken for one to a database opened later.
std::atomic<std::uint64_t> g_last_generation{0};

struct ThreadConnection {
  std::uint64_t generation = 0;
  std::unique_ptr<::SQLite::Database> db;
};

thread_local ThreadConnection t_connection;

std::unique_ptr<::SQLite::Database> Connect(const std::string& name) {
  auto db = std::make_unique<::SQLite::Database>(
      name, ::SQLite::OPEN_READWRITE | ::SQLite::OPEN_CREATE | ::SQLite::OPEN_URI, kBusyTimeoutMs);
  // The journal mode doubles as the first statement: it fails when the file cannot be
  // used, which opening alone does not always notice.
  db->exec("PRAGMA journal_mode=WAL");
  db->exec("PRAGMA synchronous=NORMAL");
  return db;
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

void SqliteHandle::Open(const std::string& name) {
  auto db = Connect(name);
  name_ = name;
  const std::uint64_t generation = ++g_last_generation;
  generation_.store(generation, std::memory_order_release);
  open_.store(true, std::memory_order_release);
  t_connection.db = std::move(db);
  t_connection.generation = generation;
}

void SqliteHandle::Close() {
  open_.store(false, std::memory_order_release);
  generation_.store(++g_last_generation, std::memory_order_release);
  t_connection = ThreadConnection{};
}

::SQLite::Database& SqliteHandle::Connection() {
  if (!IsOpen()) throw DatabaseNotOpen();
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  if (t_connection.generation != generation || !t_connection.db) {
    t_connection.db.reset();
    t_connection.db = Connect(name_);
    t_connection.generation = generation;
  }
  return *t_connection.db;
}

void SqliteHandle::Log(const SqlLogEntry& entry) const { WriteSqlLog(std::cout, entry, IsDebug()); }

SqliteHandle& SQLite() {
  static SqliteHandle handle;
  return handle;
}

}  // namespace global
