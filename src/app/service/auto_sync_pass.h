#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/model/record_sql.h"
#include "app/service/svn_tools.h"

// The work of the automatic sync: which roots' files a sync would now change, and the sync
// of those. Stateless; safe from any thread.
namespace repo_service {

/// The digests (SHA-256, hexadecimal) of one root's two files. A plain value.
struct FileDigests {
  std::string authz_sha256;
  std::string passwd_sha256;
  friend bool operator==(const FileDigests&, const FileDigests&) = default;
};

/// What a sync would have written for each live root, by root ID, as digests.
using RootDigests = std::unordered_map<std::uint64_t, FileDigests>;

/// The digests of what a sync would write now for every live root whose files can be
/// written; the error when the roots or the rules cannot be read.
std::pair<RootDigests, model::DbResult> DigestsOfEveryRoot();

/// One pass of the automatic sync. A root is synced (recorded as done by AutoSyncAuthor)
/// when what a sync would write now differs from what its last sync wrote, by the history's
/// digests; a root never synced is compared with `at_start` (what a sync would have written
/// when the server started), and one registered since then is synced. So a write that leaves
/// a root's files as they were runs nothing for it, and a file edited by hand is replaced
/// only once the database has moved on. Roots without a configuration directory are left
/// out. Each failure (a refused authz, an unreadable directory, missing files) leaves that
/// root's old files, is written as one line to the log and standard error, and the pass
/// goes on with the next root; nothing is retried until the next pass.
void AutoSyncPass(const RootDigests& at_start, const SvnTools& tools);

}  // namespace repo_service
