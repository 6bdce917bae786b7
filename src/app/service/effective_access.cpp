// The access questions answered from the authz a sync would write. The text is rendered
// from a snapshot narrowed to what the question needs (one account's rules, or one
// project's), read back and evaluated, so the answer comes from the very lines svnserve
// would read, at a fraction of the cost of the whole file.
#include "app/service/effective_access.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/model/svn_names.h"
#include "app/service/access_files.h"
#include "app/service/repo_service.h"

namespace repo_service {
namespace {

// The project paths that have a section in the authz: those of live rules that yield at
// least one row when the file is made (a live user, or a role with a live assignment), by
// project ID. "+" keeps the engine from walking the deleted_at index, which nearly every
// row matches, and reading each row through it.
constexpr std::string_view kSectionPaths =
    "SELECT DISTINCT proj_id, proj_path FROM project_users WHERE +deleted_at IS NULL "
    "AND proj_id IN (SELECT id FROM repo_projects WHERE repo_id = ? AND deleted_at IS NULL) "
    "AND (user_id IN (SELECT id FROM users WHERE deleted_at IS NULL) "
    "OR (role_id <> 0 AND role_id IN (SELECT role_id FROM role_group_users WHERE deleted_at IS NULL)))";

std::string Quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

AccessQuestionFailure DatabaseFailure(const model::DbResult& result) {
  return {AccessQuestionFailure::kDatabase, "reading the access rules failed: " + result.error.value_or("")};
}

// The rules of `scope`, rendered as a sync renders them and read back.
std::pair<std::optional<AuthzRules>, AccessQuestionFailure> ScopedRules(std::uint64_t repo_id, AclScope scope) {
  scope.accounts = false;
  auto [snapshot, read] = ReadAclSnapshot(repo_id, scope);
  if (!read.Ok()) return {std::nullopt, DatabaseFailure(read)};
  auto [files, refused] = RenderAccessFiles(snapshot);
  if (!files) return {std::nullopt, {AccessQuestionFailure::kRefused, std::move(refused)}};
  return {ParseAuthz(files->authz), {}};
}

}  // namespace

std::pair<std::optional<std::vector<EffectiveAccessRow>>, AccessQuestionFailure> EffectiveAccess(
    std::uint64_t repo_id, std::string_view user_name) {
  auto [projects, listed] = ListAllReposProjectByRepoID(static_cast<std::int64_t>(repo_id));
  if (!listed.Ok()) return {std::nullopt, DatabaseFailure(listed)};
  std::vector<model::Row> section_rows;
  const model::DbResult sections = model::RawRows(kSectionPaths, {model::SqlValue(repo_id)}, section_rows);
  if (!sections.Ok()) return {std::nullopt, DatabaseFailure(sections)};

  // Sections are named by project name: two projects of one name share theirs.
  std::map<std::int64_t, std::string> names;
  for (const model::RepoProject& project : projects) names[static_cast<std::int64_t>(project.ID)] = project.ProjName;
  std::map<std::string, std::set<std::string>> paths;  // project name → its section paths
  for (const model::Row& row : section_rows) {
    const std::int64_t* project = row.values[0].Int();
    const std::string* path = row.values[1].Text();
    const auto named = project ? names.find(*project) : names.end();
    if (named == names.end()) continue;  // a project made after the list was read
    const auto canonical = svn_names::CanonicalProjectPath(path ? *path : "");
    if (!canonical) {
      return {std::nullopt, {AccessQuestionFailure::kRefused, "path " + Quoted(path ? *path : "") + " of project " +
                                                                  Quoted(named->second) + " cannot name an authz section"}};
    }
    paths[named->second].insert(*canonical);
  }

  auto [rules, failure] = ScopedRules(repo_id, AclScope{std::string(user_name)});
  if (!rules) return {std::nullopt, std::move(failure)};
  const std::unordered_set<std::string> groups = GroupsOf(*rules, user_name);
  std::vector<EffectiveAccessRow> rows;
  for (const model::RepoProject& project : projects) {
    std::set<std::string>& named = paths[project.ProjName];
    named.insert("/");
    for (const std::string& path : named) {
      rows.push_back({project.ProjName, path, AccessOf(*rules, user_name, groups, project.ProjName, path)});
    }
  }
  return {std::move(rows), {}};
}

std::pair<std::optional<PathAccounts>, AccessQuestionFailure> AccountsWithAccess(const model::RepoProject& project,
                                                                                 std::string_view path) {
  const auto canonical = svn_names::CanonicalProjectPath(path);
  if (!canonical) {
    return {std::nullopt, {AccessQuestionFailure::kRefused, "path " + Quoted(path) + " cannot name an authz section"}};
  }
  auto [rules, failure] = ScopedRules(project.RepoId, AclScope{std::nullopt, project.ID});
  if (!rules) return {std::nullopt, std::move(failure)};

  std::unordered_map<std::string, std::unordered_set<std::string>> groups_of;
  for (const auto& [group, members] : rules->groups) {
    for (const std::string& member : members) groups_of[member].insert(group);
  }
  PathAccounts found{*canonical, {}};
  std::vector<AccountAccess>& accounts = found.accounts;
  for (const std::string& user : AccountsNamedAbove(*rules, project.ProjName, *canonical)) {
    PathAccess access = AccessOf(*rules, user, groups_of[user], project.ProjName, *canonical);
    if (!access.access.empty()) accounts.push_back({user, std::move(access)});
  }
  // Writers first; names stay in order within each (AccountsNamedAbove sorts them).
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const AccountAccess& a, const AccountAccess& b) { return a.access.access > b.access.access; });
  return {std::move(found), {}};
}

}  // namespace repo_service
