#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "app/model/field_table.h"
#include "app/model/record_time.h"

namespace model {

/// The four fields every table record begins with: the row number, the creation and
/// update times, and the soft-delete mark (none while the row is live).
/// A plain value; not shared between threads.
struct BaseRecord {
  std::uint64_t ID = 0;
  RecordTime CreatedAt;
  RecordTime UpdatedAt;
  std::optional<RecordTime> DeletedAt;
};

/// The field table of a table record: the four base fields, then `own` in order.
template <class R>
FieldTable<R> TableFields(std::initializer_list<Field<R>> own) {
  static_assert(std::is_base_of_v<BaseRecord, R>);
  FieldTable<R> table{
      {"id", "ID", &R::ID, "integer PRIMARY KEY AUTOINCREMENT"},
      {"created_at", "CreatedAt", &R::CreatedAt, "datetime"},
      {"updated_at", "UpdatedAt", &R::UpdatedAt, "datetime"},
      {"deleted_at", "DeletedAt", &R::DeletedAt, "datetime", kIndexed},
  };
  table.insert(table.end(), own.begin(), own.end());
  return table;
}

}  // namespace model
