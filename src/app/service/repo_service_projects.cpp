// Projects: new repositories made with svnadmin, and the project records.
#include <cstdio>

#include "app/model/svn_names.h"
#include "app/service/repo_service.h"
#include "app/service/saved_fields.h"
#include "app/service/svn_tool.h"
#include "base/trim.h"

namespace repo_service {
namespace {

// svnadmin reads an argument starting with "-" as an option; "./" keeps the same directory.
std::string AsPathArgument(std::string path) {
  if (!path.empty() && path.front() == '-') path.insert(0, "./");
  return path;
}

// Runs `svnadmin create <directory>`; nullopt when the tool reports the repository made.
std::optional<std::string> CreateRepository(const std::string& directory, const SvnTools& tools) {
  return RunSvnTool(tools.svnadmin, {"create", AsPathArgument(directory)}, tools);
}

}  // namespace

model::DbResult SavaOrUpateReposProject(model::RepoProject project, const SvnTools& tools) {
  auto [repo, found] = FindRepoById(project.RepoId);
  if (!found.Ok()) return found;
  project.ProjName = std::string(base::TrimSpace(project.ProjName));
  // The name becomes a directory beside the root's other repositories: one that could
  // leave the root, or that svn and svnserve would misread, never reaches the tool.
  if (!svn_names::IsValidProjectName(project.ProjName)) return model::DbResult{0, "project name not allowed"};
  if (auto failure = CreateRepository(repo.RepoLinuxDir + "/" + project.ProjName, tools)) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return model::DbResult{0, std::move(failure)};
  }
  project.ProjSvnAddr = repo.RepoSVNAddr + "/" + project.ProjName;
  model::RepoProject record = user_service::SavedFields(std::move(project));
  return model::Create(record);
}

std::pair<std::vector<model::RepoProject>, model::DbResult> ListAllReposProjectByRepoID(std::int64_t repo_id) {
  std::vector<model::RepoProject> projects;
  model::DbResult result = model::Table<model::RepoProject>().Where("repo_id = ?", repo_id).Order("id").Find(projects);
  return {std::move(projects), std::move(result)};
}

std::pair<model::RepoProject, model::DbResult> FinfRepoProjectByByID(std::int64_t id) {
  model::RepoProject project;
  model::DbResult result = model::Table<model::RepoProject>().Where("id = ?", id).First(project);
  return {std::move(project), std::move(result)};
}

}  // namespace repo_service
