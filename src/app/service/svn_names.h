#pragma once
#include <optional>
#include <string>
#include <string_view>

// What may stand in the two svnserve files. svnserve rejects the whole authz file (locking
// every user out) when one name in it is malformed, and a line break in any value would
// start a new line of either file; so names and values are checked when they are saved,
// not when the files are written. Pure functions; safe from any thread.
namespace svn_names {

/// Whether `value` can be written into authz or passwd as it is: it holds no CR, LF or NUL.
/// Passwords are checked with this.
bool IsSafeSvnValue(std::string_view value);

/// Whether `name` can stand as a user name or a group short name in authz and passwd:
/// not empty, a safe value (above), none of `= : , [ ] #`, no blank (space or tab) at
/// either end, not starting with `@ & ~ $` (svnserve reads those as group, alias, negation
/// and token references), and not the wildcard `*`.
bool IsValidSvnName(std::string_view name);

/// Whether `acl` can stand as the right of an access line: "" (no access), "r" or "rw".
bool IsValidAclName(std::string_view acl);

/// The path inside a project in the one form svnserve accepts in a section header: one
/// leading "/", no trailing "/" (except the root "/" itself), no empty or "." steps; a
/// missing leading "/" is added and "" is the root. nullopt for a path that has no such
/// form: one with a ".." step (svnserve refuses it and it would not name what it seems
/// to), a CR, LF or NUL, or a "[" or "]" (they would end the section header).
std::optional<std::string> CanonicalProjectPath(std::string_view path);

}  // namespace svn_names
