#pragma once
#include <optional>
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
  /// Only access modes svnserve takes, and paths in their canonical form (svnserve refuses the
  /// whole authz file over a header such as "[web:/trunk/]").
  static std::optional<std::string> Refuse(const ProjectUsers& values);
};

}  // namespace model
