#include "app/service/svn_names.h"

namespace svn_names {

bool IsSafeSvnValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool IsValidSvnName(std::string_view name) {
  if (name.empty() || name == "*" || !IsSafeSvnValue(name)) return false;
  if (name.find_first_of("=:,[]#") != std::string_view::npos) return false;
  if (std::string_view("@&~$").find(name.front()) != std::string_view::npos) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(name.front()) && !blank(name.back());
}

}  // namespace svn_names
