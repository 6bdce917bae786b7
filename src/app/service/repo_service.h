#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/do/project_users.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/repos.h"
#include "app/model/record_layer.h"
#include "app/service/acl_history.h"
#include "app/service/svn_listing.h"
#include "app/service/svn_tools.h"

// Operations on repository roots, projects, access rules and a root's svnserve files. They
// hold the rules and hand back records and plain structs; handlers shape the answers.
// Every operation sees live rows only, reports what the database did as a model::DbResult
// (or an error text where no database is involved), and throws global::DatabaseNotOpen
// without a database. A save refused by a rule of its own changes nothing and reports rows 0
// with an error. Stateless; safe from any thread.
namespace repo_service {

// --- Roots and discovery ------------------------------------------------------------------

/// ID 0: inserts the root as given; otherwise writes its non-empty fields and the update
/// time to the live root with that ID. rows: 0 or 1.
model::DbResult SavaOrUpateRepos(const model::Repos& repo);

/// Every live root, ascending ID.
std::pair<std::vector<model::Repos>, model::DbResult> ListAllRepos();

/// The live root with that ID; error "record not found" when there is none.
std::pair<model::Repos, model::DbResult> FindRepoById(std::uint64_t id);

/// The names of the sub-directories of `dir` (blanks around it removed) other than "conf",
/// in byte order; symbolic links and plain files are left out, hidden directories kept.
/// The error when the directory cannot be read.
std::pair<std::vector<std::string>, std::optional<std::string>> ListLinuxDirNotConf(std::string_view dir);

/// Records each name as a project of root `repo_id` (address: the root's address, "/", the
/// name): a name already recorded in that root gets its address rewritten and nothing else;
/// a new one is inserted with no description and no creator. Returns how many were saved,
/// and the error when the root cannot be loaded.
std::pair<std::int64_t, std::optional<std::string>> SaveOrUpdateReosProject(std::uint64_t repo_id,
                                                                           const std::vector<std::string>& names);

/// The first live project (ascending ID) of root `repo_id` named exactly `name`.
std::pair<model::RepoProject, model::DbResult> FinfRepoProjectByProjName(std::uint64_t repo_id, std::string_view name);

// --- Projects ----------------------------------------------------------------------------

/// Creates a new repository with `svnadmin create` in the root's directory (within the
/// tools' time limit), then inserts the project: name trimmed, address formed from the
/// root's, an ID present in the record used as the row's. Refused before the tool runs: no
/// such root, a name that is not a plain directory name (svn_names::IsValidProjectName).
/// A tool that fails or is stopped stores nothing; an insert that fails after the tool
/// succeeded leaves the new repository on disk. rows: 0 or 1.
model::DbResult SavaOrUpateReposProject(model::RepoProject project, const SvnTools& tools);

/// The live projects of root `repo_id`, ascending ID.
std::pair<std::vector<model::RepoProject>, model::DbResult> ListAllReposProjectByRepoID(std::int64_t repo_id);

/// The live project with that ID; error "record not found" when there is none.
std::pair<model::RepoProject, model::DbResult> FinfRepoProjectByByID(std::int64_t id);

// --- Access rules ------------------------------------------------------------------------

/// ID 0 inserts, otherwise updates the non-empty fields of the live rule with that ID.
/// Refused: an access mode other than "", "r" or "rw"; a root, user or role ID (where
/// non-zero) that names no live record.
model::DbResult SavaOrUpateReposAcl(const model::RepoUsers& rule);
/// The same for a project rule, whose project must exist. Its path is stored canonical
/// ("/trunk/" as "/trunk", "" on insert as "/"); a path with a ".." step is refused.
model::DbResult SavaOrUpateReposProjectAcl(const model::ProjectUsers& rule);

/// A rule as the rule lists show it: the rule and the names of the user and the role it
/// names (nullopt where it names none, or a row that does not exist).
template <class Rule>
struct AclRow {
  Rule rule;
  std::optional<std::string> user_name;
  std::optional<std::string> role_name;
};

/// The live rules of root `repo_id`, newest first.
std::pair<std::vector<AclRow<model::RepoUsers>>, model::DbResult> ListAllReposAclByProjID(std::int64_t repo_id);
/// The live rules of project `proj_id`, newest first.
std::pair<std::vector<AclRow<model::ProjectUsers>>, model::DbResult> ListAllReposProjectAclByProjID(
    std::int64_t proj_id);

/// Soft-deletes the live rule with that ID. rows: 0 or 1.
model::DbResult DelRepoAclByID(std::int64_t id);
model::DbResult DelRepoProjectAclByID(std::int64_t id);

// --- Browsing through svn, as the signed-in user --------------------------------------------

/// One level of the directory at `address`, listed by svn with `user`'s own name and
/// password (so svnserve's rules decide what is seen), as tree nodes in svn's order. The
/// error when the address is not under a registered root (svn is then not run), or when
/// svn fails (no access, wrong password, no such path, server unreachable, time-out).
std::pair<std::vector<TreeNode>, std::optional<std::string>> ListReposProjectDIR(std::string_view address,
                                                                                 std::string_view user,
                                                                                 std::string_view password,
                                                                                 const SvnTools& tools);

/// The first 10,000 lines of the file at `address` (the client is stopped once they are
/// read), or "!!文件读取错误!!" when the address is refused or svn fails.
std::string LookProjectContent(std::string_view address, std::string_view user, std::string_view password,
                               const SvnTools& tools);

/// svn's side-by-side comparison (`diff -y`) of the file at `address` between revisions
/// `cv` and `tv`, or "!!文件比较错误!!" when the address is refused, a revision is not
/// above 0, or svn fails. No differences give "".
std::string LookProjectDiffVersionContent(std::string_view address, std::int64_t cv, std::int64_t tv,
                                          std::string_view user, std::string_view password, const SvnTools& tools);

// --- Access files ------------------------------------------------------------------------

/// Rewrites "authz" and "passwd" in `conf_dir` from the database for root `repo_id`
/// (ReadAclSnapshot, RenderAccessFiles, WriteAccessFiles of access_files.h) and records the
/// run as done by `by` in the root's history (acl_history.h). nullopt on success, otherwise
/// why the run failed; a failed run leaves the old pair in place and records nothing.
std::optional<std::string> SyncRepoAcl2Local(std::uint64_t repo_id, std::string_view conf_dir, const SvnTools& tools,
                                             const AclSyncAuthor& by = {});

}  // namespace repo_service
