#pragma once
#include <cstdint>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// One user's membership of one group. A plain value; not shared between threads.
struct UserGroup : BaseRecord {
  std::uint64_t UserId = 0;
  std::uint64_t GroupId = 0;

  static constexpr std::string_view kTableName = "user_groups";
  static const FieldTable<UserGroup>& Fields();
};

}  // namespace model
