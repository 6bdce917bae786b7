/*
 * Holds the non-template parts of the record layer: turning a stored cell into JSON, and the raw
 * statements. The raw statements clear `out`, gather every row through Execute's row callback, and
 * return Execute's result.
 */
#include "app/model/record_layer.h"

#include <boost/json/object.hpp>

namespace model {
namespace {

// The declared type matches "datetime" ignoring ASCII case, so "DATETIME" counts too; other names
// for a time type do not.
bool IsDatetime(std::string_view declared) {
  static constexpr std::string_view kDatetime = "datetime";
  return JsonKeyMatchesFolded(declared, kDatetime);
}

}  // namespace

boost::json::value SqlCellToJson(const SqlValue& cell, std::string_view declared_type) {
  if (cell.IsNull()) return nullptr;
  if (const auto* i = cell.Int()) {
    // An integer cell of a datetime column goes through CellToTime and is written as an RFC 3339
    // string; other integers stay JSON numbers.
    if (IsDatetime(declared_type)) {
      RecordTime t;
      CellToTime(cell, t, nullptr);
      return TimeToJson(t);
    }
    return *i;
  }
  if (const auto* r = cell.Real()) return *r;
  // A text cell of a datetime column that ParseStorage cannot read becomes the time of a default
  // RecordTime, not an error.
  if (IsDatetime(declared_type)) {
    return TimeToJson(RecordTime::ParseStorage(*cell.Text()).value_or(RecordTime()));
  }
  return boost::json::value(*cell.Text());
}

DbResult RawRows(std::string_view sql, const std::vector<SqlValue>& values, std::vector<Row>& out) {
  out.clear();
  // The callback always returns nullopt, so no row stops the reading.
  return Execute(sql, values, [&](const Row& row) -> std::optional<std::string> {
    out.push_back(row);
    return std::nullopt;
  });
}

DbResult RawJson(std::string_view sql, const std::vector<SqlValue>& values, boost::json::array& out) {
  out.clear();
  return Execute(sql, values, [&](const Row& row) -> std::optional<std::string> {
    boost::json::object object;
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
      // Assigning through operator[] means a repeated column name keeps its last value.
      object[row.columns[i]] = SqlCellToJson(row.values[i], row.declared_types[i]);
    }
    out.push_back(std::move(object));
    return std::nullopt;
  });
}

DbResult Exec(std::string_view sql, const std::vector<SqlValue>& values) { return Execute(sql, values); }

}  // namespace model
