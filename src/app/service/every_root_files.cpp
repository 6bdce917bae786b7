// Rendering every root's files in one pass. Every root's files share the memberships that
// make up [groups] and the accounts that make up passwd: those are rendered once, and each
// root adds only its own rules, so a check of many roots stays quick.
#include "app/service/every_root_files.h"

#include <optional>
#include <tuple>
#include <unordered_map>

#include "app/service/access_files.h"
#include "app/service/repo_service.h"
#include "base/sha256.h"

namespace repo_service {
namespace {

// The rule rows of a snapshot of every root, as one snapshot per root, each in the order
// the rows came.
std::unordered_map<std::uint64_t, AclSnapshot> SplitByRoot(AclSnapshot every_root) {
  std::unordered_map<std::uint64_t, AclSnapshot> roots;
  for (auto& rule : every_root.root_user_rules) roots[rule.repo_id].root_user_rules.push_back(std::move(rule));
  for (auto& rule : every_root.root_role_rules) roots[rule.repo_id].root_role_rules.push_back(std::move(rule));
  for (auto& rule : every_root.project_user_rules) roots[rule.repo_id].project_user_rules.push_back(std::move(rule));
  for (auto& rule : every_root.project_role_rules) roots[rule.repo_id].project_role_rules.push_back(std::move(rule));
  return roots;
}

}  // namespace

model::DbResult RenderEveryRoot(const std::function<void(const RenderedRoot&)>& visit) {
  auto [roots, listed] = ListAllRepos();
  if (!listed.Ok()) return listed;
  AclScope every_root;
  every_root.every_root = true;
  auto [snapshot, read] = ReadAclSnapshot(0, every_root);
  if (!read.Ok()) return read;

  auto [groups, refused] = RenderAuthzGroups(snapshot.members);
  std::optional<std::string> passwd;
  if (groups) std::tie(passwd, refused) = RenderPasswd(snapshot.accounts);
  const std::string passwd_sha256 = passwd ? base::Sha256Hex(*passwd) : std::string();
  std::unordered_map<std::uint64_t, AclSnapshot> rules_of = SplitByRoot(std::move(snapshot));

  // One buffer kept from root to root: large blocks come straight from the system and go
  // back to it when freed, so a new string per root would map and unmap hundreds of times.
  std::string authz;
  for (const model::Repos& root : roots) {
    std::optional<std::string> root_refused;
    if (passwd) root_refused = RenderAuthzInto(*groups, rules_of[root.ID], authz);
    if (!passwd || root_refused) {
      std::string_view why = root_refused ? *root_refused : refused;
      visit(RenderedRoot{root, why.empty() ? "the files cannot be written" : why, {}, {}, {}});
      continue;
    }
    visit(RenderedRoot{root, {}, authz, *passwd, passwd_sha256});
  }
  return model::DbResult{static_cast<std::int64_t>(roots.size()), std::nullopt};
}

}  // namespace repo_service
