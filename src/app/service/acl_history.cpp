// Recording and reading the syncs of a root's access files.
#include "app/service/acl_history.h"

#include <boost/json/array.hpp>

#include "app/model/record_layer.h"
#include "app/service/paging.h"
#include "base/line_diff.h"
#include "base/sha256.h"

namespace repo_service {

// The authz text is stored as it is, but the passwd only as its SHA-256 hex digest, which is
// enough to tell whether passwords changed between syncs.
model::DbResult RecordAclSync(std::uint64_t repo_id, const AclSyncAuthor& by, const AccessFiles& files) {
  model::RepoAclSync sync;
  sync.RepoId = repo_id;
  sync.UserId = by.user_id;
  sync.UserName = by.user_name;
  sync.Authz = files.authz;
  sync.PasswdSha256 = base::Sha256Hex(files.passwd);
  return model::Create(sync);
}

std::pair<model::PageDatas, model::DbResult> PageAclHistory(std::uint64_t repo_id, std::int64_t page,
                                                            std::int64_t limit) {
  model::PageDatas result;
  // The count's own result is not checked; only the DbResult of the row read below is returned.
  model::Table<model::RepoAclSync>().Where("repo_id = ?", repo_id).Count(result.Count);
  // The texts stay in the table: a list of large roots' syncs would otherwise carry
  // megabytes. SQLite reads a negative LIMIT as no bound, like the paging rule.
  std::vector<model::Row> found;
  // Every column except authz is selected, plus the authz size. The CAST to BLOB makes length()
  // count bytes, not characters. The offset comes from the shared paging rule.
  model::DbResult read = model::RawRows(
      "SELECT id, created_at, updated_at, deleted_at, repo_id, user_id, user_name, passwd_sha256, "
      "length(CAST(authz AS BLOB)) AS authz_bytes FROM repo_acl_syncs "
      "WHERE repo_id = ? AND deleted_at IS NULL ORDER BY id DESC LIMIT ? OFFSET ?",
      {model::SqlValue(repo_id), model::SqlValue(limit), model::SqlValue(user_service::PageOffset(page, limit))},
      found);
  boost::json::array rows;
  rows.reserve(found.size());
  for (const model::Row& row : found) {
    model::RepoAclSync sync;
    // A row that does not fit the record stops the list. The rows read so far are kept, and the
    // error is put into the returned result.
    if (auto unreadable = model::ReadRow(row, sync)) {
      read.error = *unreadable;
      break;
    }
    boost::json::object object = model::ToJson(sync);
    // The authz column was not selected, so the field ToJson writes holds no text. It is replaced
    // by the size.
    object.erase("authz");
    const model::SqlValue* bytes = row.Get("authz_bytes");
    // A missing or non-integer authz_bytes, such as NULL, gives 0.
    object["authz_bytes"] = bytes != nullptr && bytes->Int() != nullptr ? *bytes->Int() : 0;
    rows.push_back(std::move(object));
  }
  result.Datas = std::move(rows);
  return {std::move(result), std::move(read)};
}

std::pair<AclHistoryEntry, model::DbResult> FindAclHistoryEntry(std::uint64_t id) {
  AclHistoryEntry entry;
  model::DbResult found = model::Table<model::RepoAclSync>().Where("id = ?", id).First(entry.sync);
  if (!found.Ok()) return {std::move(entry), std::move(found)};
  model::RepoAclSync previous;
  const model::DbResult before = model::Table<model::RepoAclSync>()
                                     .Where("repo_id = ? AND id < ?", entry.sync.RepoId, entry.sync.ID)
                                     .Order("id DESC")
                                     .First(previous);
  // NotFound only means this is the root's first sync. Any other failure is returned with the
  // entry found so far.
  if (!before.Ok() && !before.NotFound()) return {std::move(entry), before};
  entry.previous_id = before.Ok() ? previous.ID : 0;
  const std::string from = before.Ok() ? "authz (sync " + std::to_string(previous.ID) + ")" : "authz (before the first sync)";
  // For a first sync the diff starts from an empty text, so every line shows as added. Example:
  // sync 7 after sync 4 runs from "authz (sync 4)" to "authz (sync 7)".
  entry.diff = base::UnifiedDiff(before.Ok() ? previous.Authz : std::string(), entry.sync.Authz, from,
                                 "authz (sync " + std::to_string(entry.sync.ID) + ")");
  return {std::move(entry), std::move(found)};
}

std::pair<std::unordered_map<std::uint64_t, model::RepoAclSync>, model::DbResult> LastAclSyncs() {
  std::vector<model::RepoAclSync> rows;
  // The subquery picks the highest id of each root among rows that are not deleted, so each root
  // appears once.
  model::DbResult read = model::Raw(
      "SELECT * FROM repo_acl_syncs WHERE id IN "
      "(SELECT max(id) FROM repo_acl_syncs WHERE deleted_at IS NULL GROUP BY repo_id)",
      {}, rows);
  std::unordered_map<std::uint64_t, model::RepoAclSync> last;
  for (auto& row : rows) last.emplace(row.RepoId, std::move(row));
  return {std::move(last), std::move(read)};
}

}  // namespace repo_service
