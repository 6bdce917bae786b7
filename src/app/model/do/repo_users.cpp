/*
 * Checks a root access rule before it is stored and describes the repo_users table, where every ID
 * and the admin mark travel as quoted numbers in JSON.
 */
#include "app/model/do/repo_users.h"
#include "app/model/svn_names.h"

namespace model {

std::optional<std::string> RepoUsers::Refuse(const RepoUsers& values) {
  // Only the access mode is checked; the IDs are not.
  if (!svn_names::IsValidAclName(values.AclName)) return "access mode must be r or rw";
  return std::nullopt;
}

const FieldTable<RepoUsers>& RepoUsers::Fields() {
  static const FieldTable<RepoUsers> table = TableFields<RepoUsers>({
      {"repo_id", "repo_id", &RepoUsers::RepoId, "integer", kQuoted},
      {"user_id", "user_id", &RepoUsers::UserId, "integer", kQuoted},
      {"role_id", "role_id", &RepoUsers::RoleId, "integer", kQuoted},
      {"is_admin", "is_admin", &RepoUsers::IsAdmin, "integer", kQuoted},
      {"acl_name", "acl_name", &RepoUsers::AclName, "text"},
  });
  return table;
}

}  // namespace model
