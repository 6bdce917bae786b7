// The accounts behind sessions: reading them for every request, signing a session out, and
// ending all sessions of an account.
#include <algorithm>
#include <chrono>

#include "app/model/do/ended_sessions.h"
#include "app/model/transaction.h"
#include "app/model/unchanged_cache.h"
#include "app/service/changing_password.h"
#include "app/service/user_service.h"

namespace user_service {
namespace {

// Enough for every account that is busy at once; a thread that sees more starts afresh.
constexpr std::size_t kCachedAccounts = 1024;

// Gives whole seconds since the Unix epoch by the system clock, the unit stored in
// ended_sessions.expires_at.
std::int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads the account and its signed-out sessions; nullopt when the database failed (which is
// not remembered), a null pointer when no live account has the ID.
std::optional<std::shared_ptr<const SessionAccount>> ReadSessionAccount(std::uint64_t id) {
  auto account = std::make_shared<SessionAccount>();
  model::DbResult found = model::Table<model::Users>().Where("id = ?", id).First(account->user);
  // A missing account yields a null pointer, which the caller caches like any answer; a database
  // failure yields nullopt and is not cached.
  if (found.NotFound()) return std::shared_ptr<const SessionAccount>();
  if (!found.Ok()) return std::nullopt;
  std::vector<model::EndedSessions> ended;
  if (!model::Table<model::EndedSessions>().Where("user_id = ?", id).Find(ended).Ok()) return std::nullopt;
  account->ended_sessions.reserve(ended.size());
  for (auto& row : ended) account->ended_sessions.push_back(std::move(row.SessionId));
  // The list is sorted so that IsEnded can binary-search it.
  std::sort(account->ended_sessions.begin(), account->ended_sessions.end());
  return account;
}

}  // namespace

bool SessionAccount::IsEnded(std::string_view session_id) const {
  return std::binary_search(ended_sessions.begin(), ended_sessions.end(), session_id);
}

std::shared_ptr<const SessionAccount> FindSessionAccount(std::uint64_t id) {
  thread_local model::UnchangedCache<std::uint64_t, std::shared_ptr<const SessionAccount>> cache(kCachedAccounts);
  // The state is taken before the read and stored with the entry by Put. A write landing during
  // the read therefore belongs to a later state than the one recorded.
  const model::DatabaseState state = cache.Check();
  if (const auto* hit = cache.Find(id)) return *hit;
  auto read = ReadSessionAccount(id);
  // On a database failure nothing is cached, so the next request reads again.
  if (!read) return nullptr;
  cache.Put(id, *read, state);
  return *read;
}

model::DbResult EndSession(std::uint64_t user_id, std::string_view session_id, std::int64_t lifetime_seconds) {
  const std::int64_t now = NowUnix();
  model::WriteTransaction transaction;
  if (!transaction.Ok()) return model::DbResult{0, transaction.Error()};
  // Expired records of every account are pruned first, so the count below sees only records still
  // in force.
  model::DbResult pruned = model::Exec("DELETE FROM ended_sessions WHERE expires_at <= ?", {model::SqlValue(now)});
  if (!pruned.Ok()) return pruned;
  model::EndedSessions ended;
  ended.SessionId = std::string(session_id);
  ended.UserId = user_id;
  // For example, now 1000 with a lifetime of 3600 stores expires_at 4600, and the first EndSession
  // at or after 4600 deletes it.
  ended.ExpiresAt = now + lifetime_seconds;
  model::DbResult result = model::Create(ended);
  if (!result.Ok()) return result;
  std::int64_t kept = 0;
  model::DbResult counted = model::Table<model::EndedSessions>().Where("user_id = ?", user_id).Count(kept);
  if (!counted.Ok()) return counted;
  // The 65th record triggers EndAllSessions, which bumps the epoch and deletes all of the
  // account's records, including the one just inserted. The insert's result is still returned.
  if (kept > kMaxEndedSessionsPerAccount) {
    model::DbResult all = EndAllSessions(user_id);
    if (!all.Ok()) return all;
  }
  model::DbResult committed = transaction.Commit();
  return committed.Ok() ? result : committed;
}

model::DbResult EndAllSessions(std::uint64_t id) {
  // Only a live account's epoch moves. For a deleted or unknown ID, rows is 0, and the delete
  // below still runs.
  model::DbResult moved = model::Exec(
      "UPDATE users SET session_epoch = session_epoch + 1 WHERE id = ? AND deleted_at IS NULL",
      {model::SqlValue(id)});
  if (!moved.Ok()) return moved;
  model::DbResult forgotten =
      model::Exec("DELETE FROM ended_sessions WHERE user_id = ?", {model::SqlValue(id)});
  // The update's result is returned, so rows tells whether a live account was affected.
  return forgotten.Ok() ? moved : forgotten;
}

model::DbResult ChangingPassword(std::uint64_t id, const std::function<model::DbResult()>& write) {
  model::WriteTransaction transaction;
  if (!transaction.Ok()) return model::DbResult{0, transaction.Error()};
  model::DbResult result = write();
  // A failed write, or one that changed no rows, returns before EndAllSessions without committing,
  // so sessions end only when a password was actually stored.
  if (!result.Ok() || result.rows <= 0) return result;
  // This runs inside this function's transaction, which meets EndAllSessions' precondition.
  model::DbResult ended = EndAllSessions(id);
  if (!ended.Ok()) return ended;
  model::DbResult committed = transaction.Commit();
  return committed.Ok() ? result : committed;
}

}  // namespace user_service
