#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "app/model/record_sql.h"

// The audit log's side of the record layer. While an AuditScope is open on a thread, every
// write of that thread through the record layer's save points (Create, Query::Updates,
// UpdateColumn, Delete and the calls built on them) stores, in the write's own transaction, one
// model::AuditLog row per record it changed: who, from where, by which operation, the record
// and its fields before and after. Once that transaction has committed, each entry is also
// written as one line to global::LogInstance(); a rolled-back write leaves neither.
//
//   model::AuditScope audit({user.ID, user.UserName, ctx.Req().remote_address, "add_user"});
//   user_service::SavaOrUpdateUser(form);   // recorded, and logged once committed
//
// Hand-written statements (Exec, Execute) are never recorded: the services use them only for
// what follows from a recorded write (the end of the sessions of an account whose password
// changed) and for sign-out, which is not an administrator's write.
// A transaction that holds audited writes must be ended through model::WriteTransaction, which
// tells the audit log whether it committed.
namespace model {

/// Who writes, and through which operation: the signed-in account (0 and "" for a visitor),
/// the client's address and a stable word naming the operation (the route's last path step,
/// such as "add_user" or "sync_repo_acl_to_local"). A plain value.
struct AuditActor {
  std::uint64_t user_id = 0;
  std::string user_name;
  std::string address;
  std::string action;
};

/// Records the writes of this thread while it lives (see above). Scopes nest: the inner one
/// speaks while it lives. Belongs to the thread that opened it; open and close it on that
/// thread, around the work (a route's handler) and not across threads.
class AuditScope {
 public:
  explicit AuditScope(AuditActor actor);
  ~AuditScope();
  AuditScope(const AuditScope&) = delete;
  AuditScope& operator=(const AuditScope&) = delete;

  const AuditActor& Actor() const { return actor_; }
  /// Unique on its thread: the writes of one scope to one record in one transaction make one entry.
  std::uint64_t Serial() const { return serial_; }

 private:
  AuditActor actor_;
  std::uint64_t serial_;
  const AuditScope* previous_;
};

/// The innermost scope open on this thread, or nullptr when writes are not recorded.
const AuditScope* CurrentAuditScope();

/// What one write did to one record: inserted, updated or (softly) deleted, and the fields as
/// {"column": {"before": value, "after": value}}, a secret field as {"column": {"changed": true}}.
/// An insert's fields have no "before" value (null), a deletion's no "after" value.
struct AuditedChange {
  enum class Kind { kInsert, kUpdate, kDelete };
  Kind kind = Kind::kUpdate;
  std::uint64_t record_id = 0;
  boost::json::object fields;
};

/// "insert", "update" or "delete".
std::string_view AuditKindName(AuditedChange::Kind kind);

/// A value as the audit log shows it: a text longer than kAuditTextBytes is cut (at a
/// character boundary) and says how long it was, so that a large value such as a whole authz
/// file does not fill the log. Pure.
inline constexpr std::size_t kAuditTextBytes = 1024;
boost::json::value AuditShown(boost::json::value value);

/// One audited write statement of the record layer. Inside a transaction the statement runs in
/// it and its entries wait for the commit (WriteTransaction::Commit stores them just before it,
/// so a transaction whose entries cannot be stored does not commit at all). Outside one it is
/// its own transaction: BEGIN IMMEDIATE (the write lock is taken before the rows' old values are
/// read, so no other writer comes between), the statement, its entries, COMMIT. A failed
/// statement records nothing: the engine has undone it. Rolls back at destruction a
/// transaction of its own that Finish did not end. For the record layer; belongs to the thread
/// that made it and needs an open scope.
class AuditedWrite {
 public:
  AuditedWrite();
  ~AuditedWrite();
  AuditedWrite(const AuditedWrite&) = delete;
  AuditedWrite& operator=(const AuditedWrite&) = delete;

  /// Why it could not begin (the write must not run then), or nullopt.
  const std::optional<std::string>& Error() const { return error_; }

  /// After the write `written` on `table`: keeps `changes` for the transaction (joined to the
  /// entry of the same scope and record already kept, if any) and, outside a transaction,
  /// stores them and commits. Returns `written`, or the failure that rolled it back.
  DbResult Finish(DbResult written, std::string_view table, std::vector<AuditedChange> changes);

 private:
  void RollBack();

  const AuditScope* scope_;
  bool outermost_ = false;
  bool open_ = false;
  std::optional<std::string> error_;
};

/// Stores the entries of the writes of the transaction open on this thread, just before its
/// COMMIT (WriteTransaction::Commit). Returns the failure that must stop the commit.
DbResult AuditBeforeCommit();
/// Told by WriteTransaction when it committed: the entries stored in it go to the log.
void AuditTransactionCommitted();
/// Told by WriteTransaction when it rolled back: the entries stored in it are forgotten.
void AuditTransactionRolledBack();

}  // namespace model
