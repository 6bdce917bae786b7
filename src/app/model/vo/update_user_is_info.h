#pragma once
#include <cstdint>

#include "app/model/field_table.h"

namespace model {

/// The flags form of an account (and the password reset, which reads only `ID`): every
/// value travels as a JSON string, "id" as digits and each flag as "true" or "false".
/// A plain value; not shared.
struct UpdateUserIsInfo {
  std::uint64_t ID = 0;
  bool IsAuth = false;
  bool IsDelete = false;
  bool IsAdmin = false;

  static const FieldTable<UpdateUserIsInfo>& Fields();
};

}  // namespace model
