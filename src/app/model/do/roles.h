#pragma once
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A role; access rules that name it reach the users and groups it is assigned to.
/// A plain value; not shared between threads.
struct Roles : BaseRecord {
  std::string RoleName;
  std::string RolePyName;
  std::string RoleDesc;

  static constexpr std::string_view kTableName = "roles";
  static const FieldTable<Roles>& Fields();
};

}  // namespace model
