// The drift check of the root list. The rows every root's files share (the memberships
// that make up [groups], the accounts that make up passwd) are read and rendered once;
// each root then adds only its own rules, so a list of many roots stays quick.
#include "app/service/access_drift.h"

#include <tuple>

#include "app/service/access_files.h"
#include "app/service/acl_history.h"
#include "app/service/repo_service.h"
#include "base/sha256.h"

namespace repo_service {
namespace {

/// What every root's files share, read and rendered once per check.
struct SharedParts {
  std::vector<AclSnapshot::Member> members;
  std::optional<std::string> passwd;  // nullopt when the accounts cannot be written
  std::string passwd_refused;
  std::string passwd_sha256;
};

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

  AclScope shared_rows;
  shared_rows.rules = false;
  auto [shared_snapshot, read_shared] = ReadAclSnapshot(0, shared_rows);
  if (!read_shared.Ok()) return {std::move(states), read_shared};
  SharedParts shared;
  shared.members = std::move(shared_snapshot.members);
  std::tie(shared.passwd, shared.passwd_refused) = RenderPasswd(shared_snapshot.accounts);
  if (shared.passwd) shared.passwd_sha256 = base::Sha256Hex(*shared.passwd);

  AclScope own_rules;
  own_rules.members = false;
  own_rules.accounts = false;
  for (const model::Repos& root : roots) {
    AclDrift& drift = states.emplace_back();
    drift.repo_id = root.ID;
    if (root.RepoConfDir.empty()) {
      drift.reason = "the root has no configuration directory";
      continue;
    }
    if (!shared.passwd) {
      drift.reason = shared.passwd_refused;
      continue;
    }
    auto [rules, read] = ReadAclSnapshot(root.ID, own_rules);
    if (!read.Ok()) return {std::move(states), read};
    auto [authz, refused] = RenderAuthz(shared.members, rules);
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
