#pragma once
#include <cstdint>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// The assignment of a role to a user within a group; any of the three may be 0.
/// A plain value; not shared between threads.
struct RoleGroupUser : BaseRecord {
  std::uint64_t RoleId = 0;
  std::uint64_t UserId = 0;
  std::uint64_t GroupId = 0;

  static constexpr std::string_view kTableName = "role_group_users";
  static const FieldTable<RoleGroupUser>& Fields();
};

}  // namespace model
