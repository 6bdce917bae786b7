#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/sql_value.h"

// The statement runner under the record layer: runs one SQL text with ? placeholders on
// the calling thread's connection of global::SQLite(), logs it to the SQL log and reports
// the outcome as a DbResult. Safe from any thread (each thread uses its own connection).

namespace model {

/// The error text of a lookup that found no row.
inline constexpr std::string_view kRecordNotFound = "record not found";

/// The outcome of one record-layer operation: rows affected (or read) and the error, if any.
struct DbResult {
  std::int64_t rows = 0;
  std::optional<std::string> error;

  bool Ok() const { return !error.has_value(); }
  /// The operation was a lookup that found no row ("record not found").
  bool NotFound() const { return error.has_value() && *error == kRecordNotFound; }
};

/// One result row: the result's column names (as SQLite names them: a plain or qualified
/// column gives its bare name, "AS x" gives x), their declared types where the column comes
/// straight from a table ("" otherwise), and the row's values.
struct Row {
  std::vector<std::string> columns;
  std::vector<std::string> declared_types;
  std::vector<SqlValue> values;

  /// The value of the first column of that name (ASCII case-insensitive), or nullptr.
  const SqlValue* Get(std::string_view column) const;
};

/// Called for each result row; returns an error text to stop reading, nullopt to go on.
using RowVisitor = std::function<std::optional<std::string>(const Row&)>;

/// Runs one statement with its placeholder values. A statement that yields columns hands
/// each row to `on_row` (if given) and reports the number of rows read; any other reports
/// the rows it changed. With `not_found_if_empty`, a query without rows reports
/// kRecordNotFound. Engine failures are reported in the result and logged.
/// Throws global::DatabaseNotOpen when no database is open.
DbResult Execute(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row = {},
                 bool not_found_if_empty = false);

/// Execute with the statement prepared once per thread and kept for the next run of the same
/// text (a few dozen texts, the least recently used forgotten), for statements that run over and
/// over with the same text (the audit log's). Rows as Execute; reset after every run, so a
/// kept statement never holds a read open. Throws global::DatabaseNotOpen like Execute.
DbResult ExecuteCached(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row = {});

/// Where the database stands as the calling thread can tell: which opening of the handle,
/// how many writes this process has run (any thread), and `PRAGMA data_version` on this
/// thread's connection (which moves when any other connection, another process included,
/// commits; asked at most once a millisecond per thread). Two equal states taken on one thread
/// mean that nothing changed in between, except a commit by another process in the last
/// millisecond.
struct DatabaseState {
  std::uint64_t open_generation = 0;
  std::uint64_t write_generation = 0;
  std::int64_t data_version = -1;  // -1: could not be read, so nothing can be told

  bool Known() const { return data_version >= 0; }
  bool operator==(const DatabaseState&) const = default;
};

/// The state now (see DatabaseState). Throws global::DatabaseNotOpen without a database.
DatabaseState CurrentDatabaseState();

/// Runs a count statement (one row, one integer column) and puts the number in `out`. Paged
/// lists count on every request and a count is a scan, so the answer is kept per thread and
/// reused while the database is unchanged (UnchangedCache). Throws global::DatabaseNotOpen
/// like Execute.
DbResult CountRows(std::string_view sql, std::span<const SqlValue> values, std::int64_t& out);

/// The row ID of this thread's connection's most recent successful insert.
std::int64_t LastInsertRowId();

/// `name` as a double-quoted SQL identifier (needed at least for the table "groups").
std::string QuoteIdentifier(std::string_view name);

/// One column of a table, as table creation and upgrade need it.
struct ColumnSpec {
  std::string_view name;
  std::string_view decl;
  bool unique = false;   // unique index idx_<table>_<name>
  bool indexed = false;  // ordinary index idx_<table>_<name>
};

/// Creates `table` with its columns (in order) and indexes when it does not exist;
/// otherwise adds each missing column (ALTER TABLE ... ADD COLUMN) and each missing index.
/// Nothing is dropped, rows are kept. Goes on after a failed step and reports the first
/// failure; the SQL log shows each of them.
DbResult MigrateTable(std::string_view table, std::span<const ColumnSpec> columns);

}  // namespace model
