#pragma once
#include <optional>
#include <string>

#include "app/model/record_sql.h"

// Transactions on the calling thread's connection. Every write of more than one statement
// runs inside a WriteTransaction, so that it is seen whole or not at all; a read that must
// see one state of the database across several queries (the access files) runs inside a
// ReadTransaction.
//
//   model::WriteTransaction tx;
//   if (!tx.Ok()) return model::DbResult{0, tx.Error()};
//   ... statements through the record layer ...
//   return tx.Commit();   // otherwise the destructor rolls back
namespace model {

/// BEGIN IMMEDIATE at construction: takes the write lock at once (waiting up to the busy
/// timeout), so two writers never deadlock upgrading from a read. Rolls back at destruction
/// unless committed. Belongs to the thread that made it; never nest two on one thread.
class WriteTransaction {
 public:
  WriteTransaction();
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  /// Whether BEGIN succeeded; when not, Error() says why and nothing is held.
  bool Ok() const { return !error_.has_value(); }
  const std::string& Error() const { return *error_; }
  /// Stores the audit entries of the writes made in it (model/audit.h), then COMMIT. rows 0
  /// with the error when either fails (the transaction is then rolled back by the destructor).
  DbResult Commit();

 private:
  std::optional<std::string> error_;
  bool open_ = false;
};

/// BEGIN (deferred) at construction: the first query fixes the snapshot that every later
/// query of this transaction reads, whatever other connections commit meanwhile. Ends
/// (COMMIT of a read) at destruction. Belongs to the thread that made it.
class ReadTransaction {
 public:
  ReadTransaction();
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  bool Ok() const { return !error_.has_value(); }
  const std::string& Error() const { return *error_; }

 private:
  std::optional<std::string> error_;
  bool open_ = false;
};

}  // namespace model
