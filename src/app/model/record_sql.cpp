/*
 * Runs SQL text with positional values on the calling thread's connection from global::SQLite(),
 * turns each result row into a Row of names, declared types and SqlValues, and logs every run with
 * its time, rows and error. Execute prepares a fresh statement on each call, while ExecuteCached
 * reuses a kept one and resets it afterwards; both hand the work to Run, which checks the
 * placeholder count, binds, and steps. Around every statement without result columns Run moves a
 * process-wide write counter. CurrentDatabaseState combines that counter with the handle's open
 * generation and data_version, so CountRows can reuse counts from a per-thread UnchangedCache
 * while nothing has changed. MigrateTable uses Execute to create or extend a table and its
 * indexes.
 */
#include "app/model/record_sql.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <set>

#include "app/global/sqlite.h"
#include "app/model/field_table.h"
#include "app/model/unchanged_cache.h"

namespace model {
namespace {


// Binds the values in order to placeholders 1..n. A value that is none of integer, real or text is
// bound as NULL. Run checks the placeholder count before this is called.
void Bind(::SQLite::Statement& statement, std::span<const SqlValue> values) {
  int index = 1;
  for (const auto& value : values) {
    if (auto* i = value.Int()) statement.bind(index, *i);
    else if (auto* r = value.Real()) statement.bind(index, *r);
    else if (auto* t = value.Text()) statement.bind(index, *t);
    else statement.bind(index);
    ++index;
  }
}

// Maps the column's storage type to a SqlValue. Text and blob both become a std::string of the
// reported byte count, and a null or empty buffer gives an empty string.
SqlValue Cell(const ::SQLite::Statement& statement, int index) {
  const ::SQLite::Column column = statement.getColumn(index);
  const int type = column.getType();
  if (type == ::SQLite::INTEGER) return SqlValue(column.getInt64());
  if (type == ::SQLite::FLOAT) return SqlValue(column.getDouble());
  if (type == ::SQLite::Null) return SqlValue();
  // The bytes must be asked for after the pointer (SQLite may convert the value first).
  const auto* data = static_cast<const char*>(column.getBlob());
  const int size = column.getBytes();
  if (data == nullptr || size <= 0) return SqlValue(std::string());
  return SqlValue(std::string(data, static_cast<std::size_t>(size)));
}

// An expression column has no declared type, which SQLiteCpp reports by throwing.
std::string DeclaredType(const ::SQLite::Statement& statement, int index) {
  try {
    const char* declared = statement.getColumnDeclaredType(index);
    return declared ? declared : "";
  } catch (const ::SQLite::Exception&) {
    return "";
  }
}

// Table "users" and column "email" give idx_users_email. MigrateTable finds existing indexes by
// this exact name, so it must match what CreateIndexSql writes.
std::string IndexName(std::string_view table, std::string_view column) {
  std::string name = "idx_";
  name += table;
  name += '_';
  name += column;
  return name;
}

// Builds, for example, CREATE UNIQUE INDEX "idx_users_email" ON "users"("email"). When both flags
// are set, unique wins.
std::string CreateIndexSql(std::string_view table, const ColumnSpec& column) {
  std::string sql = column.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  sql += QuoteIdentifier(IndexName(table, column.name));
  sql += " ON ";
  sql += QuoteIdentifier(table);
  sql += '(';
  sql += QuoteIdentifier(column.name);
  sql += ')';
  return sql;
}

// Collects the named column's text into `into` and never stops the reading. Rows whose value is
// missing or is not text add nothing.
std::optional<std::string> ReadTextColumn(const Row& row, std::string_view name, std::set<std::string>& into) {
  if (const SqlValue* value = row.Get(name); value && value->Text()) into.insert(*value->Text());
  return std::nullopt;
}

// Takes the step's error only while total has none, so a later failure never replaces the first
// one.
void KeepFirstError(DbResult& total, const DbResult& step) {
  if (!step.Ok() && total.Ok()) total.error = step.error;
}

}  // namespace

// A linear scan in result order: with duplicate names, such as two joined "id" columns, the first
// one is returned.
const SqlValue* Row::Get(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (EqualsIgnoringAsciiCase(columns[i], column)) return &values[i];
  }
  return nullptr;
}

namespace {

// Bumped after every statement that may change rows, by any thread of this process.
std::atomic<std::uint64_t> g_write_generation{0};

// The key is the SQL text followed by each value after a 0x1f separator and a type tag. Integer 5
// gives "i5" and text "5" gives "t1:5", so the two never collide. Because text carries its length,
// a text holding the separator cannot pass for two values.
std::string CountKey(std::string_view sql, std::span<const SqlValue> values) {
  std::string key(sql);
  for (const SqlValue& value : values) {
    key.push_back('\x1f');
    if (const auto* i = value.Int()) {
      key += 'i' + std::to_string(*i);
    } else if (const auto* r = value.Real()) {
      key += 'r' + std::to_string(*r);
    } else if (const auto* t = value.Text()) {
      key += 't' + std::to_string(t->size()) + ':' + *t;
    } else {
      key += 'n';
    }
  }
  return key;
}

}  // namespace

DatabaseState CurrentDatabaseState() {
  // Asking data_version opens and ends a read transaction, file locks included, and the
  // signed-in JSON read asks on every request: so a thread asks at most once a millisecond
  // and reuses the answer in between. This process's writes move write_generation at once.
  constexpr std::chrono::milliseconds kReuseDataVersion{1};
  // The thread's previous state and the moment its data_version was read.
  thread_local DatabaseState last;
  thread_local std::chrono::steady_clock::time_point asked;
  DatabaseState state;
  // The generations are read before data_version, so a write that lands in between moves
  // the next state either way.
  state.write_generation = g_write_generation.load(std::memory_order_acquire);
  state.open_generation = global::SQLite().Generation();
  const auto now = std::chrono::steady_clock::now();
  // Reuse needs a known previous answer, the same open generation (so it is skipped after the
  // handle was reopened) and less than a millisecond since the last ask.
  if (last.Known() && last.open_generation == state.open_generation && now - asked < kReuseDataVersion) {
    // Only data_version is reused; both generations stay the fresh ones read above.
    state.data_version = last.data_version;
    return state;
  }
  try {
    state.data_version = global::SQLite().Connection().execAndGet("PRAGMA data_version").getInt64();
  } catch (const ::SQLite::Exception&) {
    // -1 makes Known() false, so this state never matches for reuse and the next call asks again.
    state.data_version = -1;
  }
  last = state;
  asked = now;
  return state;
}

DbResult CountRows(std::string_view sql, std::span<const SqlValue> values, std::int64_t& out) {
  // Up to 1024 counts are kept per thread.
  thread_local UnchangedCache<std::string, std::int64_t> cache(1024);
  out = 0;
  // The state is taken before the count runs and the entry is stored under it, so a write that
  // lands while counting leaves the entry under the older state.
  const DatabaseState state = cache.Check();
  std::string key = CountKey(sql, values);
  if (const std::int64_t* hit = cache.Find(key)) {
    out = *hit;
    // A hit reports one row, like a count that read its single row.
    return DbResult{1, std::nullopt};
  }
  DbResult result = Execute(sql, values, [&](const Row& row) -> std::optional<std::string> {
    // A first column that is not an integer leaves `out` at 0.
    if (const std::int64_t* n = row.values.at(0).Int()) out = *n;
    return std::nullopt;
  });
  // Only successful counts are stored, so a failure runs again on the next call.
  if (result.Ok()) cache.Put(std::move(key), out, state);
  return result;
}

namespace {

// Binds `values` to the prepared `statement` and runs it to its end (see Execute).
DbResult Run(::SQLite::Database& db, ::SQLite::Statement& statement, std::span<const SqlValue> values,
             const RowVisitor& on_row, bool not_found_if_empty) {
  DbResult result;
  // A count mismatch throws, and both callers turn the throw into an error result instead of
  // running with too few or too many values.
  if (statement.getBindParameterCount() != static_cast<int>(values.size())) {
    throw ::SQLite::Exception("the statement has " + std::to_string(statement.getBindParameterCount()) +
                              " placeholders but " + std::to_string(values.size()) + " values were given");
  }
  Bind(statement, values);
  const int column_count = statement.getColumnCount();
  // Statements with result columns are stepped row by row. Any other statement runs in one exec
  // and reports getChanges().
  if (column_count > 0) {
    // One Row is reused for every step. Names and declared types are filled once and the values
    // are overwritten on each step, so a visitor must copy whatever it keeps.
    Row row;
    for (int i = 0; i < column_count; ++i) {
      row.columns.emplace_back(statement.getColumnName(i));
      row.declared_types.push_back(DeclaredType(statement, i));
    }
    row.values.resize(column_count);
    while (statement.executeStep()) {
      for (int i = 0; i < column_count; ++i) row.values[i] = Cell(statement, i);
      // The row is counted before the visitor sees it, so a row whose visitor stops the reading is
      // included in rows.
      ++result.rows;
      if (on_row) {
        if (auto error = on_row(row)) {
          result.error = std::move(error);
          break;
        }
      }
    }
    if (result.Ok() && result.rows == 0 && not_found_if_empty) {
      result.error = std::string(kRecordNotFound);
    }
  } else {
    // The counter moves both before and after the exec. A state read while the write is in
    // progress therefore differs from the states taken before and after it.
    g_write_generation.fetch_add(1, std::memory_order_acq_rel);
    statement.exec();
    result.rows = db.getChanges();
    g_write_generation.fetch_add(1, std::memory_order_acq_rel);
  }
  return result;
}

// The error text is logged as "" when the run succeeded.
void LogStatement(std::string_view sql, std::chrono::steady_clock::time_point started, const DbResult& result) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  global::SQLite().Log(global::SqlLogEntry{sql, elapsed, result.rows, result.error ? *result.error : ""});
}

}  // namespace

// The statement is prepared anew on each call; preparation errors are caught with the run's own
// errors.
DbResult Execute(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row,
                 bool not_found_if_empty) {
  const auto started = std::chrono::steady_clock::now();
  DbResult result;
  try {
    ::SQLite::Database& db = global::SQLite().Connection();
    ::SQLite::Statement statement(db, std::string(sql));
    result = Run(db, statement, values, on_row, not_found_if_empty);
  } catch (const ::SQLite::Exception& e) {
    result.error = e.what();
    // A failed run reports 0 rows even if some rows were read before the failure.
    result.rows = 0;
  }
  LogStatement(sql, started, result);
  return result;
}

DbResult ExecuteCached(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row) {
  const auto started = std::chrono::steady_clock::now();
  DbResult result;
  ::SQLite::Statement* statement = nullptr;
  try {
    ::SQLite::Database& db = global::SQLite().Connection();
    // The statement is kept by global::SQLite() per thread and text, so it is not destroyed here.
    statement = &global::SQLite().KeptStatement(sql);
    result = Run(db, *statement, values, on_row, false);
  } catch (const ::SQLite::Exception& e) {
    result.error = e.what();
    result.rows = 0;
  }
  // A kept statement that was not reset would hold its read snapshot open. The engine resets
  // it even when it reports the failure of the run before, which was reported already.
  if (statement != nullptr) {
    try {
      // An error from reset repeats the run's failure, so it is dropped.
      statement->reset();
    } catch (const ::SQLite::Exception&) {
    }
  }
  LogStatement(sql, started, result);
  return result;
}

std::int64_t LastInsertRowId() { return global::SQLite().Connection().getLastInsertRowid(); }

// Each embedded double quote is doubled: a"b gives "a""b".
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

DbResult MigrateTable(std::string_view table, std::span<const ColumnSpec> columns) {
  DbResult total;
  const SqlValue table_name{table};

  std::set<std::string> tables;
  // Looks the table up by exact name; `tables` stays empty when it does not exist.
  KeepFirstError(total, Execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                                std::span(&table_name, 1),
                                [&](const Row& row) { return ReadTextColumn(row, "name", tables); }));
  // If existence cannot be told, nothing else is tried.
  if (!total.Ok()) return total;

  if (tables.empty()) {
    // Columns are joined in order, for example CREATE TABLE "t" ("id" INTEGER PRIMARY KEY,"name"
    // TEXT).
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ',';
      sql += QuoteIdentifier(columns[i].name);
      sql += ' ';
      sql += columns[i].decl;
    }
    sql += ')';
    const DbResult created = Execute(sql, {});
    // A failed create returns at once, and its indexes are not attempted.
    if (!created.Ok()) return created;
  } else {
    std::set<std::string> existing;
    KeepFirstError(total, Execute("SELECT name FROM pragma_table_info(?)", std::span(&table_name, 1),
                                  [&](const Row& row) { return ReadTextColumn(row, "name", existing); }));
    if (!total.Ok()) return total;
    for (const auto& column : columns) {
      bool present = false;
      // Column names are matched ignoring ASCII case.
      for (const auto& name : existing) present = present || EqualsIgnoringAsciiCase(name, column.name);
      if (present) continue;
      std::string sql = "ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column.name);
      sql += ' ';
      sql += column.decl;
      // A failed ALTER is recorded, and the remaining columns are still tried.
      KeepFirstError(total, Execute(sql, {}));
    }
  }

  std::set<std::string> indexes;
  // If this lookup fails, `indexes` stays empty and an index is attempted for every flagged
  // column.
  KeepFirstError(total, Execute("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?",
                                std::span(&table_name, 1),
                                [&](const Row& row) { return ReadTextColumn(row, "name", indexes); }));
  for (const auto& column : columns) {
    if (!column.unique && !column.indexed) continue;
    // An index counts as present only under its exact idx_<table>_<column> name.
    if (indexes.count(IndexName(table, column.name)) != 0) continue;
    KeepFirstError(total, Execute(CreateIndexSql(table, column), {}));
  }
  return total;
}

}  // namespace model
