// Turning a snapshot into the texts of "authz" and "passwd".
//
// svnserve refuses the whole authz file, and so locks every user of the root out, when
// one line of it is malformed; a line break inside a value would start a line of its own.
// Saves already refuse such values, but rows written before those checks (or by hand) may
// hold them, so the render checks every value again and refuses the run rather than
// write a file that svnserve would reject or that means something else than the rules.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/service/access_files.h"
#include "app/model/svn_names.h"

namespace repo_service {
namespace {

/// Names kept in the order they were first seen, each with the text that follows it (a
/// group's member list, a section's rule lines). Belongs to one render.
class OrderedTexts {
 public:
  std::string& At(const std::string& name) {
    auto [at, added] = index_.try_emplace(name, entries_.size());
    if (added) entries_.emplace_back(name, std::string());
    return entries_[at->second].second;
  }
  bool Contains(const std::string& name) const { return index_.count(name) != 0; }
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

std::string Quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

/// Keeps the first reason a file cannot be written. Belongs to one render.
class Refusals {
 public:
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  void Fail(std::string error) {
    if (error_.empty()) error_ = std::move(error);
  }
  bool CheckName(std::string_view kind, const std::string& name) {
    if (svn_names::IsValidSvnName(name)) return true;
    Fail(std::string(kind) + " name " + Quoted(name) + " cannot stand in authz");
    return false;
  }

 private:
  std::string error_;
};

/// Collects the lines of the authz file, after the groups with members made before, and
/// the first reason the file cannot be written.
class AuthzBuilder {
 public:
  explicit AuthzBuilder(const AuthzGroups& groups) : groups_(groups) {}

  bool Failed() const { return refusals_.Failed(); }
  const std::string& Error() const { return refusals_.Error(); }

  // One row of a rule query: its section exists from now on, even when the row names no
  // one (an empty section only inherits from its parent path); then the user's line, then
  // the group's. A group not among those with members has none.
  void AddRule(std::string* section, const std::string& acl, const std::string& user, const std::string& group) {
    if (section == nullptr || !CheckAcl(acl)) return;
    if (!user.empty() && refusals_.CheckName("user", user)) AppendLine(*section, "", user, acl);
    if (!group.empty() && refusals_.CheckName("group", group)) {
      AppendLine(*section, "@", group, acl);
      if (!groups_.names.contains(group)) memberless_groups_.At(group);
    }
  }

  std::string* RootSection() { return &root_.At("/"); }

  // "[project:/path]". Old rows may hold a path in a form svnserve refuses, and "/trunk/"
  // and "/trunk" must share one header: a header written twice is refused too.
  std::string* ProjectSection(const std::string& project, const std::string& path) {
    if (project.empty() || !svn_names::IsSafeSvnValue(project) || project.find_first_of(":[]") != std::string::npos) {
      refusals_.Fail("project name " + Quoted(project) + " cannot name an authz section");
      return nullptr;
    }
    const auto canonical = svn_names::CanonicalProjectPath(path);
    if (!canonical) {
      refusals_.Fail("path " + Quoted(path) + " of project " + Quoted(project) + " cannot name an authz section");
      return nullptr;
    }
    return &projects_.At(project + ":" + *canonical);
  }

  std::string Text() const {
    std::size_t size = groups_.lines.size();
    for (const OrderedTexts* part : {&memberless_groups_, &root_, &projects_}) {
      for (const auto& [name, body] : part->Entries()) size += name.size() + body.size() + 6;
    }
    std::string text;
    text.reserve(size + 9);
    text += "[groups]\n";
    text += groups_.lines;
    // svnserve refuses an "@group" that [groups] does not define; a group without members
    // is defined empty, which grants as little as a group nobody is in.
    for (const auto& [group, users] : memberless_groups_.Entries()) {
      text += group;
      text += " = \n";
    }
    for (const OrderedTexts* sections : {&root_, &projects_}) {
      for (const auto& [name, lines] : sections->Entries()) {
        text += "\n[";
        text += name;
        text += "]\n";
        text += lines;
      }
    }
    return text;
  }

 private:
  static void AppendLine(std::string& section, std::string_view mark, const std::string& name, const std::string& acl) {
    section += mark;
    section += name;
    section += " = ";
    section += acl;
    section += '\n';
  }
  bool CheckAcl(const std::string& acl) {
    if (svn_names::IsValidAclName(acl)) return true;
    refusals_.Fail("access right " + Quoted(acl) + " is none of \"\", \"r\", \"rw\"");
    return false;
  }

  const AuthzGroups& groups_;
  Refusals refusals_;
  OrderedTexts memberless_groups_;  // named by a rule line, in the order first named
  OrderedTexts root_;               // "/" only, so that it always comes first
  OrderedTexts projects_;           // "project:/path", in the order first seen
};

}  // namespace

std::pair<std::optional<AuthzGroups>, std::string> RenderAuthzGroups(const std::vector<AclSnapshot::Member>& members) {
  Refusals refusals;
  OrderedTexts groups;
  for (const auto& member : members) {
    // A nameless group or account cannot be written; the member simply does not appear.
    if (member.group_py_name.empty() || member.user_name.empty()) continue;
    if (!refusals.CheckName("group", member.group_py_name) || !refusals.CheckName("user", member.user_name)) break;
    std::string& users = groups.At(member.group_py_name);
    if (!users.empty()) users += ',';
    users += member.user_name;
  }
  if (refusals.Failed()) return {std::nullopt, refusals.Error()};
  AuthzGroups made;
  for (const auto& [group, users] : groups.Entries()) {
    made.names.insert(group);
    made.lines += group;
    made.lines += " = ";
    made.lines += users;
    made.lines += '\n';
  }
  return {std::move(made), std::string()};
}

std::pair<std::optional<std::string>, std::string> RenderAuthz(const std::vector<AclSnapshot::Member>& members,
                                                               const AclSnapshot& rules) {
  auto [groups, refused] = RenderAuthzGroups(members);
  if (!groups) return {std::nullopt, std::move(refused)};
  return RenderAuthz(*groups, rules);
}

std::pair<std::optional<std::string>, std::string> RenderAuthz(const AuthzGroups& groups, const AclSnapshot& rules) {
  AuthzBuilder authz(groups);
  for (const auto& rule : rules.root_user_rules) authz.AddRule(authz.RootSection(), rule.acl_name, rule.user_name, {});
  for (const auto& rule : rules.root_role_rules) {
    authz.AddRule(authz.RootSection(), rule.acl_name, rule.user_name, rule.group_py_name);
  }
  for (const auto& rule : rules.project_user_rules) {
    authz.AddRule(authz.ProjectSection(rule.proj_name, rule.proj_path), rule.acl_name, rule.user_name, {});
  }
  for (const auto& rule : rules.project_role_rules) {
    authz.AddRule(authz.ProjectSection(rule.proj_name, rule.proj_path), rule.acl_name, rule.user_name,
                  rule.group_py_name);
  }
  if (authz.Failed()) return {std::nullopt, authz.Error()};
  return {authz.Text(), std::string()};
}

// "[users]" and one "name = password" line per account, in the snapshot's order. A
// password is never quoted in an error: the text may reach a log.
std::pair<std::optional<std::string>, std::string> RenderPasswd(const std::vector<AclSnapshot::Account>& accounts) {
  std::string text = "[users]\n";
  for (const auto& account : accounts) {
    if (account.user_name.empty()) continue;  // an account nobody can sign in with
    if (!svn_names::IsValidSvnName(account.user_name)) {
      return {std::nullopt, "user name " + Quoted(account.user_name) + " cannot stand in passwd"};
    }
    if (!svn_names::IsSafeSvnValue(account.password)) {
      return {std::nullopt, "the password of user " + Quoted(account.user_name) + " holds a line break or NUL"};
    }
    text += account.user_name;
    text += " = ";
    text += account.password;
    text += '\n';
  }
  return {std::move(text), std::string()};
}

std::pair<std::optional<AccessFiles>, std::string> RenderAccessFiles(const AclSnapshot& snapshot) {
  auto [authz, refused] = RenderAuthz(snapshot.members, snapshot);
  if (!authz) return {std::nullopt, std::move(refused)};
  auto [passwd, error] = RenderPasswd(snapshot.accounts);
  if (!passwd) return {std::nullopt, std::move(error)};
  return {AccessFiles{std::move(*authz), std::move(*passwd)}, std::string()};
}

}  // namespace repo_service
