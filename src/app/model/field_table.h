#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/json/fwd.hpp>
#include <boost/json/storage_ptr.hpp>

#include "app/model/record_time.h"
#include "app/model/sql_value.h"

// A record type describes itself once, in a field table: one entry per field, in the
// documented order, naming its column, its JSON key, how it is written and the member it
// lives in. CREATE TABLE, the upgrade, insert, update, row reading and JSON reading and
// writing are all driven from that one table, so no column list is written twice.

namespace model {

/// Flags of a field table entry.
enum FieldFlag : unsigned {
  /// JSON carries the number or boolean inside a string ("7", "true") and requires it so.
  kQuoted = 1u << 0,
  /// Table creation makes a unique index idx_<table>_<column>.
  kUnique = 1u << 1,
  /// Table creation makes an ordinary index idx_<table>_<column>.
  kIndexed = 1u << 2,
  /// The value is a secret (a password): the audit log says only that it changed, never
  /// what it was or became, not even its length.
  kSecret = 1u << 3,
};

/// A JSON-only member with its own writer and reader (a tree node's children).
template <class R>
struct CustomJson {
  boost::json::value (*write)(const R& record, boost::json::storage_ptr sp);
  /// Reads `value` into the record; false (with the reason in *error) when it cannot.
  bool (*read)(const boost::json::value& value, R& record, std::string* error);
};

/// The member a field lives in, by kind: text, boolean, unsigned, signed, time,
/// time-or-none, or a custom JSON member.
template <class R>
using MemberPtr = std::variant<std::string R::*, bool R::*, std::uint64_t R::*, std::int64_t R::*,
                               RecordTime R::*, std::optional<RecordTime> R::*, CustomJson<R>>;

/// One entry of a record's field table. Tables are built once and only read afterwards.
template <class R>
struct Field {
  std::string_view column;  // "" when the field has no column
  std::string_view json;    // "" when the field is not part of the JSON form
  MemberPtr<R> member;
  std::string_view decl = {};  // SQL declaration for table creation, e.g. "numeric DEFAULT false"
  unsigned flags = 0;

  bool Quoted() const { return (flags & kQuoted) != 0; }
  bool Unique() const { return (flags & kUnique) != 0; }
  bool Indexed() const { return (flags & kIndexed) != 0; }
  bool Secret() const { return (flags & kSecret) != 0; }
  /// A zero value of such a field is left out of an insert so the column default applies.
  bool HasDefault() const { return decl.find("DEFAULT") != std::string_view::npos; }
};

template <class R>
using FieldTable = std::vector<Field<R>>;

// ---------------------------------------------------------------------------------------
// Conversions between one result cell and one member kind. Each returns false, with the
// reason in *error, when the cell cannot be read as that kind; NULL reads as the zero value.

bool CellToText(const SqlValue& cell, std::string& out, std::string* error);
bool CellToBool(const SqlValue& cell, bool& out, std::string* error);
bool CellToUnsigned(const SqlValue& cell, std::uint64_t& out, std::string* error);
bool CellToSigned(const SqlValue& cell, std::int64_t& out, std::string* error);
/// Time text that cannot be read gives the zero time rather than an error, as the
/// database driver conventionally does.
bool CellToTime(const SqlValue& cell, RecordTime& out, std::string* error);
bool CellToOptionalTime(const SqlValue& cell, std::optional<RecordTime>& out, std::string* error);

namespace detail {
template <class>
inline constexpr bool kIsCustom = false;
template <class R>
inline constexpr bool kIsCustom<CustomJson<R>> = true;
}  // namespace detail

/// Whether the field holds its zero value: empty text, false, 0, the zero time, no time.
/// Custom JSON members are never columns and count as zero.
template <class R>
bool IsZeroField(const R& record, const Field<R>& field) {
  return std::visit(
      [&](const auto& member) -> bool {
        using M = std::decay_t<decltype(member)>;
        if constexpr (detail::kIsCustom<M>) {
          return true;
        } else {
          const auto& value = record.*member;
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, std::string>) return value.empty();
          else if constexpr (std::is_same_v<V, RecordTime>) return value.IsZero();
          else if constexpr (std::is_same_v<V, std::optional<RecordTime>>) return !value.has_value();
          else return value == V{};
        }
      },
      field.member);
}

/// The field's value as it is stored.
template <class R>
SqlValue FieldToSql(const R& record, const Field<R>& field) {
  return std::visit(
      [&](const auto& member) -> SqlValue {
        using M = std::decay_t<decltype(member)>;
        if constexpr (detail::kIsCustom<M>) {
          return SqlValue();
        } else {
          return SqlValue(record.*member);
        }
      },
      field.member);
}

/// Sets the field from a result cell.
template <class R>
bool FieldFromSql(R& record, const Field<R>& field, const SqlValue& cell, std::string* error) {
  return std::visit(
      [&](const auto& member) -> bool {
        using M = std::decay_t<decltype(member)>;
        if constexpr (detail::kIsCustom<M>) {
          return true;
        } else {
          auto& value = record.*member;
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, std::string>) return CellToText(cell, value, error);
          else if constexpr (std::is_same_v<V, bool>) return CellToBool(cell, value, error);
          else if constexpr (std::is_same_v<V, std::uint64_t>) return CellToUnsigned(cell, value, error);
          else if constexpr (std::is_same_v<V, std::int64_t>) return CellToSigned(cell, value, error);
          else if constexpr (std::is_same_v<V, RecordTime>) return CellToTime(cell, value, error);
          else return CellToOptionalTime(cell, value, error);
        }
      },
      field.member);
}

/// Whether two names are equal ignoring ASCII case, the way SQLite compares column names
/// (and JSON keys are matched to fields).
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

/// The entry whose column is `column` (compared ASCII case-insensitively, as SQLite
/// compares names), or nullptr.
template <class R>
const Field<R>* FindColumn(const FieldTable<R>& fields, std::string_view column) {
  for (const auto& field : fields) {
    if (!field.column.empty() && EqualsIgnoringAsciiCase(field.column, column)) return &field;
  }
  return nullptr;
}

/// Builds the field table of a record that contains a whole `Inner` record (a base of
/// `Outer`) followed by fields of its own. A column that one of the own fields bears is
/// read into that field only: the contained record's field loses the column (it keeps its
/// JSON key), so the field nearest the top of the record wins.
template <class Outer, class Inner>
FieldTable<Outer> EmbedFields(const FieldTable<Inner>& inner, std::vector<Field<Outer>> own) {
  static_assert(std::is_base_of_v<Inner, Outer>);
  FieldTable<Outer> table;
  for (const auto& field : inner) {
    MemberPtr<Outer> member = std::visit(
        [](const auto& m) -> MemberPtr<Outer> {
          using M = std::decay_t<decltype(m)>;
          if constexpr (detail::kIsCustom<M>) {
            throw std::logic_error("a custom JSON member cannot be embedded");
          } else {
            using V = std::remove_reference_t<decltype(std::declval<Inner&>().*m)>;
            return static_cast<V Outer::*>(m);
          }
        },
        field.member);
    std::string_view column = field.column;
    for (const auto& mine : own) {
      if (!column.empty() && mine.column == column) column = {};
    }
    table.push_back(Field<Outer>{column, field.json, member, field.decl, field.flags});
  }
  for (auto& field : own) table.push_back(std::move(field));
  return table;
}

}  // namespace model
