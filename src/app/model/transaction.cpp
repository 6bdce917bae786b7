#include "app/model/transaction.h"

#include "app/model/audit.h"
#include "app/model/record_sql.h"

namespace model {
namespace {

// Runs a transaction control statement through the statement runner, so it is logged and
// counted as a write (a rollback changes what the count cache may have seen).
std::optional<std::string> Control(std::string_view sql) { return Execute(sql, {}).error; }

}  // namespace

WriteTransaction::WriteTransaction() {
  error_ = Control("BEGIN IMMEDIATE");
  open_ = !error_;
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  Control("ROLLBACK");
  AuditTransactionRolledBack();
}

DbResult WriteTransaction::Commit() {
  if (!open_) return DbResult{0, error_.value_or("no transaction")};
  // The audit entries of the writes go in with them, or the writes do not go in at all.
  if (DbResult audited = AuditBeforeCommit(); !audited.Ok()) return DbResult{0, std::move(audited.error)};
  if (auto error = Control("COMMIT")) return DbResult{0, std::move(error)};
  open_ = false;
  AuditTransactionCommitted();
  return DbResult{1, std::nullopt};
}

ReadTransaction::ReadTransaction() {
  error_ = Control("BEGIN");
  open_ = !error_;
}

ReadTransaction::~ReadTransaction() {
  if (open_) Control("COMMIT");
}

}  // namespace model
