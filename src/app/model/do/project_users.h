#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// An access rule on a path inside a project, for a user, for a role's holders, or both.
/// A plain value; not shared between threads.
struct ProjectUsers : BaseRecord {
  std::string ProjPath;
  std::uint64_t ProjId = 0;
  std::uint64_t UserId = 0;
  std::uint64_t RoleId = 0;
  bool IsAdmin = false;
  std::string AclName;

  static constexpr std::string_view kTableName = "project_users";
  static const FieldTable<ProjectUsers>& Fields();
};

}  // namespace model
