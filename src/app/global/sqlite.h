#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
class Statement;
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

/// How long a statement waits for a lock that another connection (or process) holds before
/// it fails with the engine's "database is locked".
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

/// The size up to which the write-ahead log file is kept between checkpoints; a log that
/// grew past it (a burst of writes while readers kept old snapshots) is cut back to it when
/// the engine restarts the log, and to nothing by SqliteHandle::TruncateWalIfGrown.
inline constexpr std::int64_t kWalKeptBytes = 4 * 1024 * 1024;

/// Until destroyed, statements on this thread that find the database locked give up at
/// `deadline` when that comes before kBusyTimeout has passed. The writers' thread sets it
/// to the moment a write was queued plus kBusyTimeout, so a write that waited its turn
/// behind a locked database fails when its own time is up instead of waiting the whole
/// timeout again after every write queued before it. Belongs to the thread that made it;
/// an inner scope replaces an outer one while it lasts.
class BusyDeadline {
 public:
  explicit BusyDeadline(std::chrono::steady_clock::time_point deadline);
  ~BusyDeadline();
  BusyDeadline(const BusyDeadline&) = delete;
  BusyDeadline& operator=(const BusyDeadline&) = delete;

 private:
  std::chrono::steady_clock::time_point previous_;
  bool had_previous_;
};

/// A file of the database whose permissions Open took away from group and others.
struct TightenedFile {
  std::string path;
  unsigned old_mode = 0;  // permission bits before, e.g. 0644
};

/// Statements at least this slow are logged in release mode too.
inline constexpr std::chrono::milliseconds kSlowStatement{200};

/// Writes `entry` to `out` as one line when the mode asks for it: in debug mode every
/// statement, otherwise only failed ones (a lookup without a row included, as
/// "record not found") and those slower than kSlowStatement. Lines are written whole under
/// one process-wide lock, so lines from several threads never interleave. Safe from any thread.
void WriteSqlLog(std::ostream& out, const SqlLogEntry& entry, bool debug);

/// The process-wide database: the name of one SQLite file and one connection to it per
/// thread, opened lazily on the thread's first use (WAL journal, busy timeout kBusyTimeout
/// or the thread's BusyDeadline, synchronous=NORMAL, the log kept to kWalKeptBytes); the
/// engine serialises writers across the connections.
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
  /// The file and its -wal and -shm hold the passwords svnserve needs, so before the first
  /// statement each of them that exists is made inaccessible to group and others (a new
  /// file 0600; the engine gives the -wal and -shm it creates the mode of the database
  /// file). Returns the files that held something and had to be tightened (left so by an
  /// earlier version), for the start-up to report.
  std::vector<TightenedFile> Open(const std::string& name);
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

  /// A statement of this thread's connection, prepared from `sql` at its first use and kept
  /// for the next ones (up to 32 texts; the least recently used is finalized first). Kept
  /// statements are finalized before their connection closes. The caller binds, runs and
  /// resets it, and must not keep the reference past its next call. Throws like Connection,
  /// or SQLite::Exception when `sql` does not prepare.
  ::SQLite::Statement& KeptStatement(std::string_view sql);

  /// Writes a statement to the SQL log on standard output, in the mode of the
  /// configuration's `debug` key.
  void Log(const SqlLogEntry& entry) const;

  /// When the write-ahead log file has grown past kWalKeptBytes, copies all of it into the
  /// database on this thread's connection and truncates it to nothing, waiting at most
  /// `wait` for readers of older snapshots. When that fails (a long read holds an old
  /// snapshot) the log stays as it is and calls within the next second do nothing, so a
  /// reader that lingers costs the writes one short wait a second, not one per write.
  /// Returns whether the log was truncated. For the thread that does the writes, when it
  /// has no write waiting; one thread at a time. Throws DatabaseNotOpen when not open.
  bool TruncateWalIfGrown(std::chrono::milliseconds wait);
  /// The write-ahead log file of the open database ("" for a database without a file).
  const std::string& WalPath() const { return wal_path_; }

 private:
  std::atomic<bool> open_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::string name_;
  std::string wal_path_;
  std::chrono::steady_clock::time_point next_truncate_;  // see TruncateWalIfGrown
};

/// The process-wide handle; never open when the configuration disables the database.
SqliteHandle& SQLite();

}  // namespace global
