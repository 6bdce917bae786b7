/*
 * Checks a project before it is stored and describes the repo_projects table; the root ID travels
 * quoted in JSON, the creator's ID does not.
 */
#include "app/model/do/repo_project.h"
#include "app/model/svn_names.h"

namespace model {

std::optional<std::string> RepoProject::Refuse(const RepoProject& values) {
  // An empty name passes here; a non-empty one must satisfy IsValidProjectName, and the message
  // says only that the name is refused.
  if (!values.ProjName.empty() && !svn_names::IsValidProjectName(values.ProjName)) return "project name not allowed";
  return std::nullopt;
}

const FieldTable<RepoProject>& RepoProject::Fields() {
  static const FieldTable<RepoProject> table = TableFields<RepoProject>({
      {"repo_id", "repo_id", &RepoProject::RepoId, "integer", kQuoted},
      {"proj_name", "proj_name", &RepoProject::ProjName, "text"},
      {"proj_desc", "proj_desc", &RepoProject::ProjDesc, "text"},
      {"proj_avator", "proj_avator", &RepoProject::ProjAvator, "text"},
      {"proj_create_user_id", "proj_create_user_id", &RepoProject::ProjCreateUserId, "integer"},
      {"proj_svn_addr", "proj_svn_addr", &RepoProject::ProjSvnAddr, "text"},
      {"is_delete", "is_delete", &RepoProject::IsDelete, "numeric"},
  });
  return table;
}

}  // namespace model
