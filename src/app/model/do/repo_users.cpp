#include "app/model/do/repo_users.h"

namespace model {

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
