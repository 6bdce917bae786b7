/*
 * Describes the repo_acl_syncs table: the root ID is quoted in JSON and indexed, the user ID is
 * quoted, and name, authz text and hash are text columns.
 */
#include "app/model/do/repo_acl_sync.h"

namespace model {

const FieldTable<RepoAclSync>& RepoAclSync::Fields() {
  // A root's history is read newest first by repo_id.
  static const FieldTable<RepoAclSync> table = TableFields<RepoAclSync>({
      {"repo_id", "repo_id", &RepoAclSync::RepoId, "integer", kQuoted | kIndexed},
      {"user_id", "user_id", &RepoAclSync::UserId, "integer", kQuoted},
      {"user_name", "user_name", &RepoAclSync::UserName, "text"},
      {"authz", "authz", &RepoAclSync::Authz, "text"},
      {"passwd_sha256", "passwd_sha256", &RepoAclSync::PasswdSha256, "text"},
  });
  return table;
}

}  // namespace model
