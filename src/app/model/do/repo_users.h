#pragma once
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// An access rule on a whole repository root, for a user, for a role's holders, or both.
/// A plain value; not shared between threads.
struct RepoUsers : BaseRecord {
  std::uint64_t RepoId = 0;
  std::uint64_t UserId = 0;
  std::uint64_t RoleId = 0;
  std::int64_t IsAdmin = 0;
  std::string AclName;

  static constexpr std::string_view kTableName = "repo_users";
  static const FieldTable<RepoUsers>& Fields();
  /// Only the access modes svnserve takes ("", "r", "rw") may be stored.
  static std::optional<std::string> Refuse(const RepoUsers& values);
};

}  // namespace model
