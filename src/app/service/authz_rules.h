#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// An authz text read back into its groups and sections, and what svnserve grants from it.
// Pure; safe from any thread (a parsed AuthzRules is only read).
namespace repo_service {

/// The groups and sections of an authz text of the form the sync writes: "[groups]" with
/// "name = member,member" lines, then "[/path]" and "[repository:/path]" sections of
/// "user = access" and "@group = access" lines. Built by ParseAuthz; a plain value.
struct AuthzRules {
  struct Line {
    std::string text;  // "@dev = rw", blanks as the sync writes them
    bool group = false;
    std::string name;  // without the "@"
    std::string access;
  };
  struct Section {
    std::string header;  // as written, "[web:/trunk]"
    std::vector<Line> lines;
  };
  std::unordered_map<std::string, std::vector<std::string>> groups;
  /// By section name ("/", "web:/trunk"); a name written twice gathers the lines of both.
  std::unordered_map<std::string, Section> sections;
};

AuthzRules ParseAuthz(std::string_view text);

/// What an account may do at a path of a repository, and the rule lines that decide it
/// (each as "[section] line"). access is "rw", "r" or "" (none). A plain value.
struct PathAccess {
  std::string access;
  std::vector<std::string> because;
};

/// The short names of the groups that list `user` as a member.
std::unordered_set<std::string> GroupsOf(const AuthzRules& rules, std::string_view user);

/// What svnserve grants `user` (a member of `groups`, see GroupsOf) at `path` (canonical,
/// "/" or "/a/b") of `repository`, decided as Subversion 1.14 decides it (measured with
/// `svnauthz accessof`): from the path up to "/", the first section that has a line for the
/// user or one of the user's groups decides, and at one path the repository's own section
/// comes before the one for every repository ("[/trunk]"). Within the deciding section
/// every such line counts and their rights add up ("r" and "rw" give "rw"; a line granting
/// "" still decides, and grants nothing). No such line anywhere: no access.
PathAccess AccessOf(const AuthzRules& rules, std::string_view user, const std::unordered_set<std::string>& groups,
                    std::string_view repository, std::string_view path);

/// Every account that a line of `repository`'s sections on `path` or above it names, or
/// that is a member of a group such a line names: the only accounts that can have access
/// there. Sorted by name.
std::vector<std::string> AccountsNamedAbove(const AuthzRules& rules, std::string_view repository,
                                            std::string_view path);

}  // namespace repo_service
