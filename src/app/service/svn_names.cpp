/*
 * Checks names and values before svnserve's files are written. IsValidSvnName builds on
 * IsSafeSvnValue. CanonicalProjectPath walks the path one "/"-separated step at a time and
 * rebuilds it.
 */
#include "app/service/svn_names.h"

namespace svn_names {

// The three-character view includes NUL, which a plain literal would drop.
bool IsSafeSvnValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool IsValidSvnName(std::string_view name) {
  if (name.empty() || name == "*" || !IsSafeSvnValue(name)) return false;
  if (name.find_first_of("=:,[]#") != std::string_view::npos) return false;
  if (std::string_view("@&~$").find(name.front()) != std::string_view::npos) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(name.front()) && !blank(name.back());
}

bool IsValidAclName(std::string_view acl) { return acl.empty() || acl == "r" || acl == "rw"; }

// For example, "a//./b/" becomes "/a/b", and "" or "./" becomes "/".
std::optional<std::string> CanonicalProjectPath(std::string_view path) {
  if (!IsSafeSvnValue(path) || path.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  std::string canonical;
  canonical.reserve(path.size() + 1);
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") return std::nullopt;
    canonical += '/';
    canonical += step;
  }
  if (canonical.empty()) canonical = "/";
  return canonical;
}

}  // namespace svn_names
