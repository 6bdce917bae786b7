#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/global/sqlite.h"
#include "app/model/audit.h"
#include "app/model/do/base_record.h"
#include "app/model/field_table.h"
#include "app/model/record_json.h"
#include "app/model/record_sql.h"
#include "app/model/record_time.h"
#include "app/model/sql_value.h"

// The record layer: the operations through which the services read and write the tables,
// generic over any record that has a field table.
//
//   std::int64_t count = 0;
//   model::Table<model::Users>().Count(count);
//   std::vector<model::Users> page;
//   model::Table<model::Users>().Order("id").Offset((num - 1) * limit).Limit(limit).Find(page);
//   model::Users user;
//   model::DbResult r = model::Table<model::Users>().Where("id = ?", id).First(user);
//   if (r.NotFound()) ...
//
// Rules shared by every operation:
// - Reads, updates and deletes through a Query only see live rows: the condition
//   "deleted_at IS NULL" is always added. Raw statements add nothing.
// - Every operation reports a DbResult {rows, error}; engine failures are never thrown.
// - Every operation throws global::DatabaseNotOpen when the database is not open.
// - Safe from any thread: each thread works on its own connection. A Query object itself
//   is a plain value that belongs to the thread that builds it.
// - While an AuditScope is open on the thread, Create, Updates, UpdateColumn and Delete
//   record what they changed in the audit log, in the write's own transaction (audit.h).

namespace model {

/// A record with a field table (table records, query records, request forms).
template <class R>
concept Record = requires {
  { R::Fields() } -> std::convertible_to<const FieldTable<R>&>;
};

/// A record stored in a table of its own.
template <class R>
concept TableRecord = Record<R> && std::is_base_of_v<BaseRecord, R> && requires {
  { R::kTableName } -> std::convertible_to<std::string_view>;
};

/// A table record that may be inserted and updated (query records built on a table
/// record, such as TreeGroup, are read-only).
template <class R>
concept WritableRecord = TableRecord<R> && !requires { R::kReadOnly; };

/// Fills `record` from a result row by column name: each column fills the field whose
/// table entry bears that column (the first column of a repeated name wins); columns
/// without a field are ignored and fields without a column keep their values. NULL reads
/// as zero. Returns the reason when a value cannot be read into its field.
template <Record R>
std::optional<std::string> ReadRow(const Row& row, R& record) {
  const auto& fields = R::Fields();
  for (std::size_t i = 0; i < row.columns.size(); ++i) {
    if (row.Get(row.columns[i]) != &row.values[i]) continue;  // a repeated name
    const Field<R>* field = FindColumn(fields, row.columns[i]);
    if (field == nullptr) continue;
    std::string error;
    if (!FieldFromSql(record, *field, row.values[i], &error)) return "column " + row.columns[i] + ": " + error;
  }
  return std::nullopt;
}

/// A row visitor that reads each row into a new record appended to `out` (ReadRow).
template <Record R>
RowVisitor CollectInto(std::vector<R>& out) {
  return [&out](const Row& row) {
    R record{};
    auto error = ReadRow(row, record);
    out.push_back(std::move(record));
    return error;
  };
}

/// A record type may declare `static std::optional<std::string> Refuse(const R& values)`:
/// the reason why the non-zero fields of `values` must not be stored, or nullopt. Create,
/// Updates and UpdateColumn ask it before writing anything, so no route can store a value
/// that a rule of the record forbids (zero fields are the ones not being written).
template <class R>
std::optional<std::string> RefusalOf(const R& values) {
  if constexpr (requires { { R::Refuse(values) } -> std::convertible_to<std::optional<std::string>>; }) {
    return R::Refuse(values);
  } else {
    return std::nullopt;
  }
}

/// One stored value as RawJson writes it: numbers as numbers, text as strings, NULL as null,
/// and a value of a column declared datetime as an RFC 3339 time.
boost::json::value SqlCellToJson(const SqlValue& cell, std::string_view declared_type);

namespace detail {

/// Throws DatabaseNotOpen for operations that are refused before any statement runs.
inline void RequireOpen() {
  if (!global::SQLite().IsOpen()) throw global::DatabaseNotOpen();
}

inline DbResult Refused(std::string error) {
  RequireOpen();
  return DbResult{0, std::move(error)};
}

template <TableRecord R>
std::string Column(std::string_view column) {
  return QuoteIdentifier(R::kTableName) + "." + QuoteIdentifier(column);
}

/// Sets the field of `to` to its value in `from`.
template <class R>
void CopyField(R& to, const R& from, const Field<R>& field) {
  std::visit(
      [&](const auto& member) {
        if constexpr (!kIsCustom<std::decay_t<decltype(member)>>) to.*member = from.*member;
      },
      field.member);
}

/// Whether the audit log shows the column: the ID is the entry's record and the times of
/// creation and update are the entry's own.
inline bool AuditShows(std::string_view column) {
  return !column.empty() && column != "id" && column != "created_at" && column != "updated_at";
}

template <class R>
boost::json::value AuditValue(const R* record, const Field<R>& field) {
  if (record == nullptr) return nullptr;
  return AuditShown(SqlCellToJson(FieldToSql(*record, field), field.decl));
}

/// The audit form of one record's change from `before` to `after` (nullptr: the record did
/// not exist, or no longer does): the fields whose stored value differs, a secret one only as
/// changed. An insert shows the fields it set, a deletion the fields the record held.
template <TableRecord R>
AuditedChange AuditChange(AuditedChange::Kind kind, const R* before, const R* after) {
  AuditedChange change;
  change.kind = kind;
  change.record_id = (after != nullptr ? after : before)->ID;
  for (const auto& field : R::Fields()) {
    if (!AuditShows(field.column)) continue;
    const bool was = before != nullptr && !IsZeroField(*before, field);
    const bool is = after != nullptr && !IsZeroField(*after, field);
    if (!was && !is) continue;
    if (was && is && FieldToSql(*before, field) == FieldToSql(*after, field)) continue;
    if (field.Secret()) {
      change.fields[field.column] = {{"changed", true}};
    } else {
      change.fields[field.column] = {{"before", AuditValue(before, field)}, {"after", AuditValue(after, field)}};
    }
  }
  return change;
}

}  // namespace detail

/// Conditions, order and bounds on one table, ended by one of the operations below.
/// Build it with Table<R>(); each call adds to it and returns it.
template <TableRecord R>
class Query {
 public:
  /// Adds a condition: SQL text with ? placeholders and one value per placeholder, e.g.
  /// Where("user_name = ?", name). Conditions are joined with AND. The text must come from
  /// the program, never from a request; request data goes into the values.
  template <class... Values>
  Query& Where(std::string condition, Values&&... values) {
    conditions_.push_back("(" + std::move(condition) + ")");
    (values_.emplace_back(std::forward<Values>(values)), ...);
    return *this;
  }

  /// Adds one equality condition per non-zero field of `pattern` (a pattern whose fields
  /// are all zero adds nothing).
  Query& Where(const R& pattern) {
    for (const auto& field : R::Fields()) {
      if (field.column.empty() || IsZeroField(pattern, field)) continue;
      conditions_.push_back(detail::Column<R>(field.column) + " = ?");
      values_.push_back(FieldToSql(pattern, field));
    }
    return *this;
  }

  /// ORDER BY text, e.g. "id" or "id desc" (program text only). Find and First use it.
  Query& Order(std::string order_by) {
    order_ = std::move(order_by);
    return *this;
  }
  /// Skips that many rows; 0 or less skips none.
  Query& Offset(std::int64_t offset) {
    offset_ = offset;
    return *this;
  }
  /// Returns at most that many rows (0 gives none); a negative limit sets no bound.
  Query& Limit(std::int64_t limit) {
    limit_ = limit;
    return *this;
  }

  /// The matching live row with the lowest ID (after the order, if one is set); rows: 1.
  /// None: error kRecordNotFound (result.NotFound()), rows 0, `out` untouched.
  DbResult First(R& out) const {
    std::vector<SqlValue> values;
    std::string sql = "SELECT * FROM " + QuoteIdentifier(R::kTableName) + WhereClause(values) + " ORDER BY ";
    if (!order_.empty()) sql += order_ + ",";
    sql += detail::Column<R>("id") + " LIMIT 1";
    if (offset_ > 0) sql += " OFFSET " + std::to_string(offset_);
    R found{};
    DbResult result = Execute(
        sql, values, [&](const Row& row) { return ReadRow(row, found); }, true);
    if (result.Ok()) out = std::move(found);
    return result;
  }

  /// All matching live rows (in the database's natural order unless Order is set),
  /// bounded by Offset/Limit. None is an empty list, not an error. `out` is replaced;
  /// rows: the rows read.
  DbResult Find(std::vector<R>& out) const {
    std::vector<SqlValue> values;
    const std::string sql = SelectSql(values);
    out.clear();
    return Execute(sql, values, CollectInto(out));
  }

  /// The rows Find would give, each read into one record handed to `each` and then dropped,
  /// so that no more than one is held at a time. A row that cannot be read stops the reading
  /// with its error (`each` does not see it). rows: the rows read.
  DbResult Each(const std::function<void(R&)>& each) const {
    std::vector<SqlValue> values;
    const std::string sql = SelectSql(values);
    R record{};
    return Execute(sql, values, [&](const Row& row) -> std::optional<std::string> {
      record = R{};
      if (auto error = ReadRow(row, record)) return error;
      each(record);
      return std::nullopt;
    });
  }

  /// The number of matching live rows into `out` (order and bounds do not apply); rows: 1.
  DbResult Count(std::int64_t& out) const {
    std::vector<SqlValue> values;
    const std::string sql = "SELECT count(*) FROM " + QuoteIdentifier(R::kTableName) + WhereClause(values);
    return CountRows(sql, values, out);
  }

  /// Sets the non-zero fields of `values` (non-empty text, true, non-zero numbers, set
  /// times; its ID too when non-zero) and updated_at = now on the matching live rows; so it
  /// can never clear a field. Refused, changing nothing, when there is no condition.
  /// rows: the rows changed.
  DbResult Updates(const R& values) const
    requires WritableRecord<R>
  {
    if (conditions_.empty()) return detail::Refused("WHERE conditions required");
    if (auto refusal = RefusalOf(values)) return detail::Refused(std::move(*refusal));
    std::vector<SqlValue> bound;
    std::string set;
    for (const auto& field : R::Fields()) {
      if (field.column.empty() || field.column == "updated_at" || IsZeroField(values, field)) continue;
      set += QuoteIdentifier(field.column) + " = ?,";
      bound.push_back(FieldToSql(values, field));
    }
    set += QuoteIdentifier("updated_at") + " = ?";
    bound.emplace_back(RecordTime::Now());
    const std::string sql = "UPDATE " + QuoteIdentifier(R::kTableName) + " SET " + set + WhereClause(bound);
    if (CurrentAuditScope() == nullptr) return Execute(sql, bound);
    return AuditedUpdate(sql, bound, AuditedChange::Kind::kUpdate, [&](R& row) {
      for (const auto& field : R::Fields()) {
        if (!field.column.empty() && field.column != "updated_at" && !IsZeroField(values, field)) {
          detail::CopyField(row, values, field);
        }
      }
    });
  }

  /// Sets one column to `value`, whatever it is (0, false and "" included), on the
  /// matching live rows, without touching updated_at. The column must be one of the
  /// record's; refused when there is no condition. rows: the rows changed.
  DbResult UpdateColumn(std::string_view column, SqlValue value) const
    requires WritableRecord<R>
  {
    const Field<R>* field = FindColumn(R::Fields(), column);
    if (field == nullptr) {
      return detail::Refused("no column " + std::string(column) + " in " + std::string(R::kTableName));
    }
    if (conditions_.empty()) return detail::Refused("WHERE conditions required");
    R probe{};  // the one value being written, alone, for the record's own rules
    std::string unreadable;
    if (!FieldFromSql(probe, *field, value, &unreadable)) return detail::Refused(std::move(unreadable));
    if (auto refusal = RefusalOf(probe)) return detail::Refused(std::move(*refusal));
    std::vector<SqlValue> bound{std::move(value)};
    const std::string sql =
        "UPDATE " + QuoteIdentifier(R::kTableName) + " SET " + QuoteIdentifier(column) + " = ?" + WhereClause(bound);
    if (CurrentAuditScope() == nullptr) return Execute(sql, bound);
    return AuditedUpdate(sql, bound, AuditedChange::Kind::kUpdate,
                         [&](R& row) { detail::CopyField(row, probe, *field); });
  }

  /// Soft delete: sets deleted_at = now on the matching live rows (rows already deleted
  /// are not matched). Refused when there is no condition. rows: the rows marked.
  DbResult Delete() const
    requires WritableRecord<R>
  {
    if (conditions_.empty()) return detail::Refused("WHERE conditions required");
    std::vector<SqlValue> bound{SqlValue(RecordTime::Now())};
    const std::string sql = "UPDATE " + QuoteIdentifier(R::kTableName) + " SET " + QuoteIdentifier("deleted_at") +
                            " = ?" + WhereClause(bound);
    if (CurrentAuditScope() == nullptr) return Execute(sql, bound);
    return AuditedUpdate(sql, bound, AuditedChange::Kind::kDelete, [](R&) {});
  }

 private:
  // Runs the UPDATE `sql` as an audited write: the matching rows are read by the same
  // condition in the write's transaction, before the statement; `apply` turns a row's old values into
  // its new ones. A row whose stored values stay the same makes no entry.
  template <class Apply>
  DbResult AuditedUpdate(const std::string& sql, const std::vector<SqlValue>& bound, AuditedChange::Kind kind,
                         Apply apply) const {
    AuditedWrite unit;
    if (unit.Error()) return detail::Refused(*unit.Error());
    std::vector<SqlValue> where;
    const std::string select = "SELECT * FROM " + QuoteIdentifier(R::kTableName) + WhereClause(where);
    std::vector<R> before;
    DbResult read = ExecuteCached(select, where, CollectInto(before));
    if (!read.Ok()) return unit.Finish(read, R::kTableName, {});
    DbResult written = Execute(sql, bound);
    std::vector<AuditedChange> changes;
    for (const R& row : before) {
      if (kind == AuditedChange::Kind::kDelete) {
        changes.push_back(detail::AuditChange<R>(kind, &row, nullptr));
        continue;
      }
      R after = row;
      apply(after);
      AuditedChange change = detail::AuditChange<R>(kind, &row, &after);
      if (!change.fields.empty()) changes.push_back(std::move(change));
    }
    return unit.Finish(std::move(written), R::kTableName, std::move(changes));
  }

  std::string SelectSql(std::vector<SqlValue>& values) const {
    std::string sql = "SELECT * FROM " + QuoteIdentifier(R::kTableName) + WhereClause(values);
    if (!order_.empty()) sql += " ORDER BY " + order_;
    return sql + Bounds();
  }

  // " WHERE (c1) AND ... AND deleted_at IS NULL"; appends the conditions' values to `values`
  // (so build the SQL text before handing `values` on).
  std::string WhereClause(std::vector<SqlValue>& values) const {
    std::string sql = " WHERE ";
    for (const auto& condition : conditions_) sql += condition + " AND ";
    sql += detail::Column<R>("deleted_at") + " IS NULL";
    values.insert(values.end(), values_.begin(), values_.end());
    return sql;
  }

  std::string Bounds() const {
    std::string sql;
    if (limit_ >= 0) sql += " LIMIT " + std::to_string(limit_);
    if (offset_ > 0) {
      if (limit_ < 0) sql += " LIMIT -1";
      sql += " OFFSET " + std::to_string(offset_);
    }
    return sql;
  }

  std::vector<std::string> conditions_;
  std::vector<SqlValue> values_;
  std::string order_;
  std::int64_t offset_ = 0;
  std::int64_t limit_ = -1;
};

/// A query on R's table, with no condition yet.
template <TableRecord R>
Query<R> Table() {
  return Query<R>();
}

/// Inserts the record as one row (unless RefusalOf refuses it): every field, except that a zero ID lets the database
/// choose it and a zero field whose column declares a default takes that default.
/// CreatedAt and UpdatedAt are set to now. On success the record holds its ID and times.
/// rows: 1, or 0 with the error (for example a duplicate unique key).
template <WritableRecord R>
DbResult Create(R& record) {
  if (auto refusal = RefusalOf(record)) return detail::Refused(std::move(*refusal));
  const RecordTime now = RecordTime::Now();
  std::string columns, placeholders;
  std::vector<SqlValue> values;
  for (const auto& field : R::Fields()) {
    if (field.column.empty()) continue;
    SqlValue value;
    if (field.column == "created_at" || field.column == "updated_at") {
      value = SqlValue(now);
    } else if (IsZeroField(record, field) && (field.column == "id" || field.HasDefault())) {
      continue;
    } else {
      value = FieldToSql(record, field);
    }
    if (!columns.empty()) {
      columns += ',';
      placeholders += ',';
    }
    columns += QuoteIdentifier(field.column);
    placeholders += '?';
    values.push_back(std::move(value));
  }
  const std::string sql =
      "INSERT INTO " + QuoteIdentifier(R::kTableName) + " (" + columns + ") VALUES (" + placeholders + ")";
  auto stored = [&](R& into) {
    if (into.ID == 0) into.ID = static_cast<std::uint64_t>(LastInsertRowId());
    into.CreatedAt = now;
    into.UpdatedAt = now;
  };
  if (CurrentAuditScope() == nullptr) {
    DbResult result = Execute(sql, values);
    if (result.Ok()) stored(record);
    return result;
  }
  // The record learns its ID only once the unit has ended well.
  AuditedWrite unit;
  if (unit.Error()) return detail::Refused(*unit.Error());
  DbResult result = Execute(sql, values);
  R inserted = record;
  if (result.Ok()) stored(inserted);
  std::vector<AuditedChange> changes;
  if (result.Ok()) changes.push_back(detail::AuditChange<R>(AuditedChange::Kind::kInsert, nullptr, &inserted));
  result = unit.Finish(std::move(result), R::kTableName, std::move(changes));
  if (result.Ok()) record = std::move(inserted);
  return result;
}

/// Updates the live row whose ID is `record.ID` with the record's non-zero fields and
/// updated_at = now (Query::Updates with the ID as condition). A zero ID is refused.
template <WritableRecord R>
DbResult UpdateRecord(const R& record) {
  if (record.ID == 0) return detail::Refused("WHERE conditions required");
  R values = record;
  values.ID = 0;  // the condition, not a value to set
  return Table<R>().Where(detail::Column<R>("id") + " = ?", record.ID).Updates(values);
}

/// Soft-deletes the live row with that ID. rows: 1, or 0 when none matched.
template <WritableRecord R>
DbResult DeleteByID(std::uint64_t id) {
  return Table<R>().Where(detail::Column<R>("id") + " = ?", id).Delete();
}

/// Runs a hand-written query and reads each row into a record by column name (ReadRow).
/// No soft-delete condition is added. `out` is replaced; rows: the rows read.
template <Record R>
DbResult Raw(std::string_view sql, const std::vector<SqlValue>& values, std::vector<R>& out) {
  out.clear();
  return Execute(sql, values, CollectInto(out));
}

/// Runs a hand-written query and keeps its rows as they come (column names and values),
/// for rows that no record describes whole (read parts with ReadRow and Row::Get).
DbResult RawRows(std::string_view sql, const std::vector<SqlValue>& values, std::vector<Row>& out);

/// Runs a hand-written query and turns each row into a JSON object keyed by column name:
/// integers and reals as numbers, text as strings, NULL as null, and columns declared
/// datetime as RFC 3339 times. `out` is replaced.
DbResult RawJson(std::string_view sql, const std::vector<SqlValue>& values, boost::json::array& out);

/// The record as its row reads in RawJson: every column under its column name, in table
/// order (the form of lists that show whole rows, such as the access rule lists).
template <Record R>
boost::json::object ToColumnJson(const R& record) {
  boost::json::object out;
  for (const auto& field : R::Fields()) {
    if (field.column.empty()) continue;
    out[field.column] = SqlCellToJson(FieldToSql(record, field), field.decl);
  }
  return out;
}

/// Runs a hand-written statement that yields no rows. rows: the rows changed.
DbResult Exec(std::string_view sql, const std::vector<SqlValue>& values);

/// Creates R's table, or adds the columns and indexes it lacks (see MigrateTable).
template <WritableRecord R>
DbResult Migrate() {
  std::vector<ColumnSpec> columns;
  for (const auto& field : R::Fields()) {
    if (field.column.empty()) continue;
    columns.push_back(ColumnSpec{field.column, field.decl, field.Unique(), field.Indexed()});
  }
  return MigrateTable(R::kTableName, columns);
}

}  // namespace model
