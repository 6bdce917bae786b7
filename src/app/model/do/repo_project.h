#pragma once
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A project: one Subversion repository inside a root. A plain value; not shared between
/// threads.
struct RepoProject : BaseRecord {
  std::uint64_t RepoId = 0;
  std::string ProjName;
  std::string ProjDesc;
  std::string ProjAvator;
  std::uint64_t ProjCreateUserId = 0;
  std::string ProjSvnAddr;
  bool IsDelete = false;

  static constexpr std::string_view kTableName = "repo_projects";
  static const FieldTable<RepoProject>& Fields();
  /// The name is a directory, an address step and an authz header part: see svn_names::IsValidProjectName.
  static std::optional<std::string> Refuse(const RepoProject& values);
};

}  // namespace model
