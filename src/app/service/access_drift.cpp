// The drift check of the root list. All roots' rules are read in one pass (one per kind of
// row, not one per root), and the rows every root's files share (the memberships that make
// up [groups], the accounts that make up passwd) are rendered once; each root then adds
// only its own rules, so a list of many roots stays quick.
#include "app/service/access_drift.h"

#include <tuple>
#include <unordered_map>

#include "app/service/access_files.h"
#include "app/service/acl_history.h"
#include "app/service/repo_service.h"
#include "base/sha256.h"

namespace repo_service {
namespace {

/// What every root's files share, read and rendered once per check.
struct SharedParts {
  std::optional<AuthzGroups> groups;  // nullopt when the memberships cannot be written
  std::optional<std::string> passwd;  // nullopt when the accounts cannot be written
  std::string refused;                // why either cannot
  std::string passwd_sha256;
};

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

AclDrift::State Compare(const AccessFiles& disk, const std::string& authz, const SharedParts& shared,
                        const model::RepoAclSync* last) {
  const bool same_passwd = disk.passwd == *shared.passwd;
  if (disk.authz == authz && same_passwd) return AclDrift::kInStep;
  if (last != nullptr) {
    const std::string disk_passwd_sha256 = same_passwd ? shared.passwd_sha256 : base::Sha256Hex(disk.passwd);
    if (disk.authz != last->Authz || disk_passwd_sha256 != last->PasswdSha256) return AclDrift::kChangedByHand;
  }
  return AclDrift::kChangesWaiting;
}

}  // namespace

std::pair<std::vector<AclDrift>, model::DbResult> AclDriftOfRoots() {
  std::vector<AclDrift> states;
  auto [roots, listed] = ListAllRepos();
  if (!listed.Ok()) return {std::move(states), listed};
  auto [last_syncs, read_history] = LastAclSyncs();
  if (!read_history.Ok()) return {std::move(states), read_history};

  AclScope every_root;
  every_root.every_root = true;
  auto [snapshot, read] = ReadAclSnapshot(0, every_root);
  if (!read.Ok()) return {std::move(states), read};
  SharedParts shared;
  std::tie(shared.groups, shared.refused) = RenderAuthzGroups(snapshot.members);
  if (shared.groups) std::tie(shared.passwd, shared.refused) = RenderPasswd(snapshot.accounts);
  if (shared.passwd) shared.passwd_sha256 = base::Sha256Hex(*shared.passwd);
  std::unordered_map<std::uint64_t, AclSnapshot> rules_of = SplitByRoot(std::move(snapshot));

  for (const model::Repos& root : roots) {
    AclDrift& drift = states.emplace_back();
    drift.repo_id = root.ID;
    if (root.RepoConfDir.empty()) {
      drift.reason = "the root has no configuration directory";
      continue;
    }
    if (!shared.passwd) {
      drift.reason = shared.refused;
      continue;
    }
    auto [authz, refused] = RenderAuthz(*shared.groups, rules_of[root.ID]);
    if (!authz) {
      drift.reason = std::move(refused);
      continue;
    }
    auto [disk, unreadable] = ReadAccessFiles(root.RepoConfDir);
    if (!disk) {
      drift.reason = std::move(unreadable);
      continue;
    }
    const auto last = last_syncs.find(root.ID);
    drift.state = Compare(*disk, *authz, shared, last == last_syncs.end() ? nullptr : &last->second);
  }
  const model::DbResult done{static_cast<std::int64_t>(states.size()), std::nullopt};
  return {std::move(states), done};
}

}  // namespace repo_service
