#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/model/do/repo_acl_sync.h"
#include "app/model/dto/page_datas.h"
#include "app/model/record_sql.h"
#include "app/service/access_files.h"

// The history of a root's access files: one row per successful sync, written in the sync
// itself. Stateless; safe from any thread.
namespace repo_service {

/// Who asked for a sync: the signed-in account, or 0 and "" for a run that no one asked
/// for through the pages (a tool), or AutoSyncAuthor. A plain value.
struct AclSyncAuthor {
  std::uint64_t user_id = 0;
  std::string user_name;
};

/// The name the history shows (as "操作人") for the automatic sync's runs. No account has
/// ID 0, so a row tells an account of that name from the system by its user_id.
inline constexpr const char* kAutoSyncAuthorName = "系统（自动同步）";
/// The author of the automatic sync's runs: user_id 0, kAutoSyncAuthorName.
inline AclSyncAuthor AutoSyncAuthor() { return AclSyncAuthor{0, kAutoSyncAuthorName}; }

/// Records that `files` were written for root `repo_id` by `by`: the authz text and the
/// SHA-256 of the passwd text, never the passwd itself.
model::DbResult RecordAclSync(std::uint64_t repo_id, const AclSyncAuthor& by, const AccessFiles& files);

/// Page `page` of `limit` rows (the paging of the other lists) of root `repo_id`'s syncs,
/// newest first, each in its record's JSON form without its authz text but with that text's
/// size under "authz_bytes". Count: all of the root's syncs.
std::pair<model::PageDatas, model::DbResult> PageAclHistory(std::uint64_t repo_id, std::int64_t page,
                                                            std::int64_t limit);

/// One sync and what it changed: the unified diff from the root's sync before it (from an
/// empty text for its first) to its authz. A plain value.
struct AclHistoryEntry {
  model::RepoAclSync sync;
  std::uint64_t previous_id = 0;  // 0 for the root's first sync
  std::string diff;
};

/// The sync with that ID; error "record not found" when there is none.
std::pair<AclHistoryEntry, model::DbResult> FindAclHistoryEntry(std::uint64_t id);

/// The newest sync of each root that has one, without its authz text (its digest is there).
std::pair<std::unordered_map<std::uint64_t, model::RepoAclSync>, model::DbResult> LastAclSyncs();

}  // namespace repo_service
