#pragma once
#include <cstdint>
#include <string>

#include "app/model/field_table.h"
#include "app/model/record_time.h"

namespace model {

/// One row of the role assignment list: the assignment joined with the names of its
/// role, group and user (empty when the joined row is missing). Read by a hand-written
/// query; a plain value, not shared between threads.
struct PageRoleGroupUser {
  std::uint64_t ID = 0;
  std::string RoleName;
  std::string RolePyName;
  std::string GroupName;
  std::string UserName;
  RecordTime CreatedAt;
  RecordTime UpdatedAt;

  static const FieldTable<PageRoleGroupUser>& Fields();
};

}  // namespace model
