/*
 * Reads an authz text into a map of groups and a map of sections, then answers access questions
 * from that parse. ParseAuthz has to run first. GroupsOf gives the group set that AccessOf needs.
 * AccessOf and AccountsNamedAbove both walk sections through ForEachSectionAbove, which visits a
 * path's sections from the path itself up to "/", putting the repository's own section before the
 * general one at each level, and stops as soon as the visitor returns false. Nothing is kept
 * between calls except the parsed AuthzRules passed in.
 */
#include "app/service/authz_rules.h"

#include <algorithm>
#include <set>

#include "base/line_diff.h"
#include "base/trim.h"

namespace repo_service {
namespace {

// The sections that apply at `path` of `repository` and above it, nearest first, the
// repository's own before the one for every repository at each path.
template <class Visit>
void ForEachSectionAbove(const AuthzRules& rules, std::string_view repository, std::string_view path, Visit visit) {
  // An empty path counts as the root "/". Any other path must be canonical and start with "/".
  std::string at(path.empty() ? "/" : path);
  for (;;) {
    // Example: for repository "web" and path "/trunk/lib" the order is "web:/trunk/lib",
    // "/trunk/lib", "web:/trunk", "/trunk", "web:/", "/".
    for (const std::string& name : {std::string(repository) + ":" + at, at}) {
      const auto found = rules.sections.find(name);
      if (found != rules.sections.end() && !visit(found->second)) return;
    }
    if (at == "/") return;
    const std::size_t slash = at.find_last_of('/');
    // Cutting at the last slash climbs one level. A slash at index 0 keeps "/", so "/trunk"
    // becomes "/" and never an empty string.
    at.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

AuthzRules ParseAuthz(std::string_view text) {
  AuthzRules rules;
  AuthzRules::Section* section = nullptr;
  bool in_groups = false;
  for (std::string_view line : base::SplitLines(text)) {
    line = base::TrimSpace(line);
    if (line.empty() || line.front() == '#') continue;
    // A header is a trimmed line that starts with "[" and ends with "]". operator[] creates the
    // section, so a name written twice gathers its lines into one Section.
    if (line.front() == '[' && line.back() == ']') {
      const std::string name(line.substr(1, line.size() - 2));
      in_groups = name == "groups";
      // Lines before any header have no section and are dropped. So are lines inside [groups] that
      // belong to no group line.
      section = in_groups ? nullptr : &rules.sections[name];
      if (section != nullptr) section->header = "[" + name + "]";
      continue;
    }
    const std::size_t equals = line.find('=');
    // A line without "=" is ignored.
    if (equals == std::string_view::npos) continue;
    const std::string_view name = base::TrimSpace(line.substr(0, equals));
    const std::string_view value = base::TrimSpace(line.substr(equals + 1));
    if (in_groups) {
      std::vector<std::string>& members = rules.groups[std::string(name)];
      // Members are split on commas, trimmed, and empty ones are skipped, so "a, ,b," gives a and
      // b. A group named twice appends to the same list.
      for (std::string_view rest = value; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view member = base::TrimSpace(rest.substr(0, comma));
        if (!member.empty()) members.emplace_back(member);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else if (section != nullptr) {
      // A leading "@" marks a group line. The name is stored without it.
      const bool group = name.starts_with('@');
      // "name = access" whatever the blanks were, so that a line granting nothing still
      // reads "carol = ".
      section->lines.push_back({std::string(name) + " = " + std::string(value), group,
                                std::string(group ? name.substr(1) : name), std::string(value)});
    }
  }
  return rules;
}

std::unordered_set<std::string> GroupsOf(const AuthzRules& rules, std::string_view user) {
  std::unordered_set<std::string> groups;
  for (const auto& [group, members] : rules.groups) {
    // Only direct membership counts. A member written as "@dev" is compared as that literal text,
    // so nested groups are not expanded.
    if (std::find(members.begin(), members.end(), user) != members.end()) groups.insert(group);
  }
  return groups;
}

PathAccess AccessOf(const AuthzRules& rules, std::string_view user, const std::unordered_set<std::string>& groups,
                    std::string_view repository, std::string_view path) {
  PathAccess decided;
  ForEachSectionAbove(rules, repository, path, [&](const AuthzRules::Section& section) {
    bool read = false, write = false;
    for (const AuthzRules::Line& line : section.lines) {
      // A line applies if it names a group the user belongs to, or names exactly this user.
      if (line.group ? !groups.contains(line.name) : line.name != user) continue;
      decided.because.push_back(section.header + " " + line.text);
      read = read || line.access.find('r') != std::string::npos;
      write = write || line.access.find('w') != std::string::npos;
    }
    // `because` is only filled in the section that decides, because that section returns false. An
    // empty list therefore means this section matched nothing.
    if (decided.because.empty()) return true;  // this section says nothing of the user: look further up
    // Example: "@dev = r" and "carol = rw" in one section give carol "rw", with both lines in
    // `because`. "carol = " alone gives "".
    decided.access = write ? "rw" : read ? "r" : "";
    return false;
  });
  return decided;
}

std::vector<std::string> AccountsNamedAbove(const AuthzRules& rules, std::string_view repository,
                                            std::string_view path) {
  std::set<std::string> named;
  ForEachSectionAbove(rules, repository, path, [&](const AuthzRules::Section& section) {
    for (const AuthzRules::Line& line : section.lines) {
      if (!line.group) {
        // Unlike AccessOf, every section up to "/" is visited, since the visitor always returns
        // true. A group missing from [groups] adds nobody. The std::set sorts the names and drops
        // duplicates.
        named.insert(line.name);
        continue;
      }
      const auto members = rules.groups.find(line.name);
      if (members != rules.groups.end()) named.insert(members->second.begin(), members->second.end());
    }
    return true;
  });
  return {named.begin(), named.end()};
}

}  // namespace repo_service
