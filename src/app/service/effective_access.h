#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/do/repo_project.h"
#include "app/service/authz_rules.h"

// Who may do what where, as svnserve would decide it from the files a sync would write now:
// worked out from the rules in the database, without writing or running anything.
// Stateless; safe from any thread.
namespace repo_service {

/// Why an access question could not be answered.
struct AccessQuestionFailure {
  enum Kind {
    kDatabase,  // the rules could not be read
    kRefused,   // the rules cannot be written to authz (a sync would fail), or the path is none
  } kind = kDatabase;
  std::string reason;
};

/// One project path and what the account may do there. A plain value.
struct EffectiveAccessRow {
  std::string project;
  std::string path;
  PathAccess access;
};

/// What the account named `user_name` may do, in every live project of root `repo_id`
/// (ascending ID), at "/" and at every path that a section of the root's rules names for
/// that project (in byte order): the rows of the authz a sync would write now, with the
/// lines that decide each. Reads only the rules that concern the account; those rules are
/// checked as a sync checks them.
std::pair<std::optional<std::vector<EffectiveAccessRow>>, AccessQuestionFailure> EffectiveAccess(
    std::uint64_t repo_id, std::string_view user_name);

/// One account that may read or write a path. A plain value.
struct AccountAccess {
  std::string user_name;
  PathAccess access;
};

/// The accounts that may read or write one path. A plain value.
struct PathAccounts {
  std::string path;  // as the authz names it ("/trunk/" gives "/trunk")
  std::vector<AccountAccess> accounts;
};

/// Every account that may read or write `path` of `project`, writers first, then readers,
/// each by name; kRefused for a path that no section could name (a ".." step, a control
/// character, "[" or "]").
std::pair<std::optional<PathAccounts>, AccessQuestionFailure> AccountsWithAccess(const model::RepoProject& project,
                                                                                 std::string_view path);

}  // namespace repo_service
