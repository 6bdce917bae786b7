#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace SQLite {
class Database;
}

namespace global {

/// Thrown by every database operation while no database is open (the configuration
/// runs the server without one). Deliberately not an error result: the HTTP layer's
/// failure recovery turns it into a 500 with an empty body.
struct DatabaseNotOpen : std::logic_error {
  DatabaseNotOpen() : std::logic_error("the database is not open") {}
};

/// One statement as the SQL log reports it.
struct SqlLogEntry {
  std::string_view sql;  // the statement text with its ? placeholders; bound values are never logged
  std::chrono::nanoseconds elapsed{0};
  std::int64_t rows = 0;
  std::string_view error;  // "" when the statement succeeded
};

/// Statements at least this slow are logged in release mode too.
inline constexpr std::chrono::milliseconds kSlowStatement{200};

/// Writes `entry` to `out` as one line when the mode asks for it: in debug mode every
/// statement, otherwise only failed ones (a lookup without a row included, as
/// "record not found") and those slower than kSlowStatement. Lines are written whole under
/// one process-wide lock, so lines from several threads never interleave. Safe from any thread.
void WriteSqlLog(std::ostream& out, const SqlLogEntry& entry, bool debug);

/// The process-wide database: the name of one SQLite file and one connection to it per
/// thread, opened lazily on the thread's first use (WAL journal, busy timeout 5000 ms,
/// synchronous=NORMAL); the engine serialises writers across the connections.
///
/// Thread safety: Open and Close run at start-up (and in tests) before or after any other
/// use, never concurrently with it. Once open, Connection and Log are safe from any number
/// of threads, each thread getting its own connection, which must not be handed to another
/// thread.
class SqliteHandle {
 public:
  SqliteHandle() = default;
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;

  /// Opens the database `name`, passed unchanged to the engine (a missing file is
  /// created), and runs a first statement on it. Throws SQLite::Exception with the
  /// engine's error text when either fails; the handle is then left as it was.
  void Open(const std::string& name);
  /// Forgets the database: later operations throw DatabaseNotOpen. Other threads'
  /// connections close at their next use or at thread exit.
  void Close();
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  /// Changes at every Open and Close, so state kept per connection can tell a reopened
  /// database from the one it was taken from.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  /// The name given to Open.
  const std::string& Name() const { return name_; }

  /// This thread's connection, opened on first use. Throws DatabaseNotOpen when the handle
  /// is not open, SQLite::Exception when the connection cannot be opened.
  ::SQLite::Database& Connection();

  /// Writes a statement to the SQL log on standard output, in the mode of the
  /// configuration's `debug` key.
  void Log(const SqlLogEntry& entry) const;

 private:
  std::atomic<bool> open_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::string name_;
};

/// The process-wide handle; never open when the configuration disables the database.
SqliteHandle& SQLite();

}  // namespace global
