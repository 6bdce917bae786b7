/*
 * Checks a path access rule before it is stored and describes the project_users table, whose
 * project, user and role IDs travel as quoted numbers in JSON.
 */
#include "app/model/do/project_users.h"
#include "app/model/svn_names.h"

namespace model {

std::optional<std::string> ProjectUsers::Refuse(const ProjectUsers& values) {
  // The access mode is checked on every call, even when the path is empty.
  if (!svn_names::IsValidAclName(values.AclName)) return "access mode must be r or rw";
  // A non-empty path must already equal its canonical form; a path that differs is refused, never
  // rewritten.
  if (!values.ProjPath.empty() && svn_names::CanonicalProjectPath(values.ProjPath) != values.ProjPath) {
    return "project path not canonical";
  }
  return std::nullopt;
}

const FieldTable<ProjectUsers>& ProjectUsers::Fields() {
  static const FieldTable<ProjectUsers> table = TableFields<ProjectUsers>({
      {"proj_path", "proj_path", &ProjectUsers::ProjPath, "text"},
      {"proj_id", "proj_id", &ProjectUsers::ProjId, "integer", kQuoted},
      {"user_id", "user_id", &ProjectUsers::UserId, "integer", kQuoted},
      {"role_id", "role_id", &ProjectUsers::RoleId, "integer", kQuoted},
      {"is_admin", "is_admin", &ProjectUsers::IsAdmin, "numeric"},
      {"acl_name", "acl_name", &ProjectUsers::AclName, "text"},
  });
  return table;
}

}  // namespace model
