#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/model/record_sql.h"
#include "app/service/svn_tools.h"

// The svnserve files of one repository root, "authz" (who may read and write where) and
// "passwd" (the accounts), made from the database in three steps that can each be used
// alone: read a snapshot, render the two texts, write them into the configuration
// directory. Everything here is safe from any thread.
namespace repo_service {

/// Everything one run of the access files reads, taken in one read transaction so both
/// files describe one state of the database. Rows are kept in the order their queries
/// yield them. A plain value.
struct AclSnapshot {
  struct Member {  // a live membership of a live user in a group
    std::string group_py_name, user_name;
  };
  // Each rule row also carries its root, for a snapshot of every root (AclScope).
  struct RootUserRule {  // a live root rule naming a live user directly
    std::string user_name, acl_name;
    std::uint64_t repo_id = 0;
  };
  // A live root rule naming a role (not 0), paired with a live assignment of that role.
  // The user or group is empty when the assignment names none (or a deleted user).
  struct RootRoleRule {
    std::string acl_name, user_name, group_py_name;
    std::uint64_t repo_id = 0;
  };
  struct ProjectUserRule {  // as RootUserRule, on a path of a live project of the root
    std::string proj_path, proj_name, acl_name, user_name;
    std::uint64_t repo_id = 0;
  };
  struct ProjectRoleRule {  // as RootRoleRule, on a path of a live project of the root
    std::string proj_path, proj_name, acl_name, user_name, group_py_name;
    std::uint64_t repo_id = 0;
  };
  struct Account {  // a live account, ascending ID
    std::string user_name, password;
  };
  std::vector<Member> members;
  std::vector<RootUserRule> root_user_rules;
  std::vector<RootRoleRule> root_role_rules;
  std::vector<ProjectUserRule> project_user_rules;
  std::vector<ProjectRoleRule> project_role_rules;
  std::vector<Account> accounts;
};

/// The two texts, each line ended by a single line feed.
struct AccessFiles {
  std::string authz;
  std::string passwd;
};

/// Which part of a root's rules a snapshot reads: all of it by default, or what a
/// question about one account or one project needs. A plain value.
struct AclScope {
  /// Only the memberships of the live account of this name, and the rule rows that name it
  /// or a group it is in (rows naming it and others keep the others too).
  std::optional<std::string> user_name;
  /// When not 0, only the project rules of this project (the root's rules all the same).
  std::uint64_t project_id = 0;
  /// The rules of every root at once, each row with its root (the root asked for is then
  /// not read): for questions about all roots, which one pass answers sooner than one
  /// pass per root.
  bool every_root = false;
  /// Which kinds of rows are read: the memberships, the rule rows (root and project), the
  /// accounts (names and passwords, for passwd).
  bool members = true;
  bool rules = true;
  bool accounts = true;
};

/// Reads what the access files of root `repo_id` are made from, in one read transaction,
/// narrowed to `scope`. The error is that of the first query that failed (the snapshot is
/// then incomplete).
std::pair<AclSnapshot, model::DbResult> ReadAclSnapshot(std::uint64_t repo_id, const AclScope& scope = {});

/// Renders both files from a snapshot, or answers why they cannot be written safely (a
/// name or value that would break a line or make svnserve refuse the whole authz file;
/// the answer never holds a password). Sections: "[/]" first, then "[project:/path]" in
/// the order first seen, paths canonical (so "/trunk/" and "/trunk" share one); every
/// group a rule line names is defined under [groups], empty when it has no members.
/// Empty user and group names write no line. Pure.
std::pair<std::optional<AccessFiles>, std::string> RenderAccessFiles(const AclSnapshot& snapshot);

/// The two halves of RenderAccessFiles, for runs that share rows between roots: the authz
/// from `members` and the rule rows of `rules` (its own members are not read), and the
/// passwd from `accounts`. Pure.
std::pair<std::optional<std::string>, std::string> RenderAuthz(const std::vector<AclSnapshot::Member>& members,
                                                               const AclSnapshot& rules);
std::pair<std::optional<std::string>, std::string> RenderPasswd(const std::vector<AclSnapshot::Account>& accounts);

/// The "[groups]" lines of the groups that have members, which every root's authz holds
/// alike: made once (RenderAuthzGroups) and shared by the renders of several roots. A plain
/// value; read-only once made, so it may be shared between threads then.
struct AuthzGroups {
  std::unordered_set<std::string> names;  // the groups with members
  std::string lines;                      // "name = member,member" each, in the order first seen
};

/// The groups of `members`, or why they cannot be written (a name that cannot stand in
/// authz). Pure.
std::pair<std::optional<AuthzGroups>, std::string> RenderAuthzGroups(const std::vector<AclSnapshot::Member>& members);

/// RenderAuthz with the groups made before. Pure.
std::pair<std::optional<std::string>, std::string> RenderAuthz(const AuthzGroups& groups, const AclSnapshot& rules);

/// Replaces "authz" and "passwd" in `conf_dir` with `files`: both must already exist;
/// each new text goes to a temporary file in the same directory, the authz is checked
/// with `svnauthz validate`, both are flushed to disk and renamed into place (keeping
/// the old files' mode, and their owner where the process may set it), then the
/// directory is flushed. `conf_dir` is cleaned lexically; a relative one is taken from
/// the working directory. Runs for one directory (by its clean absolute path) are
/// serialised. A run that fails leaves the old pair as it was, with no temporary file
/// left behind, and answers why; nullopt on success. The one failure reported after the
/// new pair is in place is a directory that cannot be flushed (the text says so).
/// `written`, when given, runs after a successful replace while the directory's runs are
/// still held off, so what it records follows the order in which the pairs were written.
std::optional<std::string> WriteAccessFiles(std::string_view conf_dir, const AccessFiles& files,
                                            const SvnTools& tools, const std::function<void()>& written = {});

/// `conf_dir` as WriteAccessFiles takes it: one absolute, lexically clean path, a relative
/// one taken from the working directory. The error when the working directory cannot be
/// resolved.
std::pair<std::string, std::optional<std::string>> AbsoluteConfDirectory(std::string_view conf_dir);

/// The pair now in `conf_dir` (taken as WriteAccessFiles takes it), read without waiting
/// for a run that is writing it: the error when either file is missing, no regular file,
/// unreadable or larger than 64 MiB (no access file of a real root comes near that).
std::pair<std::optional<AccessFiles>, std::string> ReadAccessFiles(std::string_view conf_dir);

}  // namespace repo_service
