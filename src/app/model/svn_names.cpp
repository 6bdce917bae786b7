/*
 * Implements the svn_names checks as pure scans of a string_view: each name check refuses on the
 * first forbidden character or form, and CanonicalProjectPath rebuilds a path one "/"-separated
 * step at a time.
 */
#include "app/model/svn_names.h"

namespace svn_names {

// The explicit length 3 keeps the NUL in the set; a plain "\r\n\0" literal would end at the NUL
// and test only CR and LF.
bool IsSafeSvnValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool IsValidSvnName(std::string_view name) {
  if (name.empty() || name == "*" || !IsSafeSvnValue(name)) return false;
  if (name.find_first_of("=:,[]#") != std::string_view::npos) return false;
  // Only the first character is tested against these four; they may appear later in a name.
  if (std::string_view("@&~$").find(name.front()) != std::string_view::npos) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(name.front()) && !blank(name.back());
}

}  // namespace svn_names

namespace svn_names {

bool IsValidProjectName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return name.find_first_of("/\\:[]@%") == std::string_view::npos;
}

}  // namespace svn_names

namespace svn_names {

bool IsValidAclName(std::string_view acl) { return acl.empty() || acl == "r" || acl == "rw"; }

std::optional<std::string> CanonicalProjectPath(std::string_view path) {
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']') return std::nullopt;
  }
  std::string canonical;
  std::size_t start = 0;
  // Using <= runs one more pass for the text after the last "/". For example, "a//./b/" gives the
  // steps "a", "", ".", "b" and "", which build "/a/b". An empty path gives one empty step and so
  // falls to "/".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view step = path.substr(start, end - start);
    if (step == "..") return std::nullopt;
    if (!step.empty() && step != ".") {
      canonical += '/';
      canonical += step;
    }
    start = end + 1;
  }
  if (canonical.empty()) canonical = "/";
  return canonical;
}

}  // namespace svn_names
