#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  struct RootUserRule {  // a live root rule naming a live user directly
    std::string user_name, acl_name;
  };
  // A live root rule naming a role (not 0), paired with a live assignment of that role.
  // The user or group is empty when the assignment names none (or a deleted user).
  struct RootRoleRule {
    std::string acl_name, user_name, group_py_name;
  };
  struct ProjectUserRule {  // as RootUserRule, on a path of a live project of the root
    std::string proj_path, proj_name, acl_name, user_name;
  };
  struct ProjectRoleRule {  // as RootRoleRule, on a path of a live project of the root
    std::string proj_path, proj_name, acl_name, user_name, group_py_name;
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

/// Reads what the access files of root `repo_id` are made from, in one read transaction.
/// The error is that of the first query that failed (the snapshot is then incomplete).
std::pair<AclSnapshot, model::DbResult> ReadAclSnapshot(std::uint64_t repo_id);

/// Renders both files from a snapshot, or answers why they cannot be written safely (a
/// name or value that would break a line or make svnserve refuse the whole authz file;
/// the answer never holds a password). Sections: "[/]" first, then "[project:/path]" in
/// the order first seen, paths canonical (so "/trunk/" and "/trunk" share one); every
/// group a rule line names is defined under [groups], empty when it has no members.
/// Empty user and group names write no line. Pure.
std::pair<std::optional<AccessFiles>, std::string> RenderAccessFiles(const AclSnapshot& snapshot);

/// Replaces "authz" and "passwd" in `conf_dir` with `files`: both must already exist;
/// each new text goes to a temporary file in the same directory, the authz is checked
/// with `svnauthz validate`, both are flushed to disk and renamed into place (keeping
/// the old files' mode, and their owner where the process may set it), then the
/// directory is flushed. `conf_dir` is cleaned lexically; a relative one is taken from
/// the working directory. Runs for one directory (by its clean absolute path) are
/// serialised. A run that fails leaves the old pair as it was, with no temporary file
/// left behind, and answers why; nullopt on success. The one failure reported after the
/// new pair is in place is a directory that cannot be flushed (the text says so).
std::optional<std::string> WriteAccessFiles(std::string_view conf_dir, const AccessFiles& files,
                                            const SvnTools& tools);

}  // namespace repo_service
