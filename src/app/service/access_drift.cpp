// The drift check of the root list: every root's files as a sync would write them now
// (RenderEveryRoot), compared with the files on disk and the digests of the last sync.
#include "app/service/access_drift.h"

#include "app/service/access_files.h"
#include "app/service/acl_history.h"
#include "app/service/every_root_files.h"
#include "base/sha256.h"

namespace repo_service {
namespace {

// What the last sync wrote is known by its digests: the texts of every root's last sync
// would take megabytes to read for a list.
AclDrift::State Compare(const AccessFiles& disk, const RenderedRoot& now, const model::RepoAclSync* last) {
  const bool same_passwd = disk.passwd == now.passwd;
  if (disk.authz == now.authz && same_passwd) return AclDrift::kInStep;
  if (last != nullptr) {
    const std::string disk_passwd_sha256 = same_passwd ? std::string(now.passwd_sha256) : base::Sha256Hex(disk.passwd);
    if (disk_passwd_sha256 != last->PasswdSha256 || base::Sha256Hex(disk.authz) != last->AuthzSha256) {
      return AclDrift::kChangedByHand;
    }
  }
  return AclDrift::kChangesWaiting;
}

}  // namespace

std::pair<std::vector<AclDrift>, model::DbResult> AclDriftOfRoots() {
  std::vector<AclDrift> states;
  auto [last_syncs, read_history] = LastAclSyncs();
  if (!read_history.Ok()) return {std::move(states), read_history};

  // One buffer for the files on disk, kept from root to root as RenderEveryRoot keeps its own.
  AccessFiles disk;
  model::DbResult done = RenderEveryRoot([&](const RenderedRoot& now) {
    AclDrift& drift = states.emplace_back();
    drift.repo_id = now.root.ID;
    if (now.root.RepoConfDir.empty()) {
      drift.reason = "the root has no configuration directory";
      return;
    }
    if (!now.refused.empty()) {
      drift.reason = std::string(now.refused);
      return;
    }
    if (auto unreadable = ReadAccessFilesInto(now.root.RepoConfDir, disk)) {
      drift.reason = std::move(*unreadable);
      return;
    }
    const auto last = last_syncs.find(now.root.ID);
    drift.state = Compare(disk, now, last == last_syncs.end() ? nullptr : &last->second);
  });
  if (!done.Ok()) states.clear();
  return {std::move(states), std::move(done)};
}

}  // namespace repo_service
