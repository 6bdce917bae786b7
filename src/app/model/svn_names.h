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

}  // namespace svn_names

namespace svn_names {

/// Whether `name` can be a project: the repository's directory inside its root, the last
/// step of its svn address and the repository name in authz section headers. Refused: the
/// empty name, "." and "..", and any name holding "/", "\", a control character, ":" "["
/// "]" (they would end or split an authz section header), "@" (svn reads it as a peg
/// revision in an address) or "%" (svn decodes "%41" in an address as another name).
bool IsValidProjectName(std::string_view name);

}  // namespace svn_names

namespace svn_names {

/// Whether `acl` is an access mode svnserve takes: "" (no access), "r" or "rw".
bool IsValidAclName(std::string_view acl);

/// `path` in the one form svnserve accepts in an authz section header: a leading "/", no
/// trailing "/" but for the root itself, no empty or "." steps. nullopt for a path that
/// holds a ".." step (it would leave the project), a control character, "[" or "]".
/// "" and "/" both give "/".
std::optional<std::string> CanonicalProjectPath(std::string_view path);

}  // namespace svn_names
