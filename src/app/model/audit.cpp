#include "app/model/audit.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <boost/json/serialize.hpp>

#include "app/global/log_instance.h"
#include "app/global/sqlite.h"
#include "app/model/do/audit_log.h"
#include "app/model/record_json.h"

namespace model {
namespace {

thread_local const AuditScope* t_scope = nullptr;
thread_local std::uint64_t t_last_serial = 0;

// An entry stored in the transaction open on this thread's connection, not yet committed.
struct PendingEntry {
  std::uint64_t scope_serial = 0;
  AuditLog row;  // as stored; its ID is the audit row's
  AuditedChange::Kind kind = AuditedChange::Kind::kUpdate;
  boost::json::object fields;
};

// One list per thread, as the connection is: a transaction never spans threads.
thread_local std::vector<PendingEntry> t_pending;

const std::string& InsertSql() {
  static const std::string sql = [] {
    std::string columns, marks;
    for (const auto& field : AuditLog::Fields()) {
      if (field.column.empty() || field.column == "id") continue;
      if (!columns.empty()) {
        columns += ',';
        marks += ',';
      }
      columns += QuoteIdentifier(field.column);
      marks += '?';
    }
    return "INSERT INTO " + QuoteIdentifier(AuditLog::kTableName) + " (" + columns + ") VALUES (" + marks + ")";
  }();
  return sql;
}

DbResult Insert(AuditLog& row) {
  std::vector<SqlValue> values;
  for (const auto& field : AuditLog::Fields()) {
    if (field.column.empty() || field.column == "id") continue;
    values.push_back(FieldToSql(row, field));
  }
  DbResult result = Execute(InsertSql(), values);
  if (result.Ok()) row.ID = static_cast<std::uint64_t>(LastInsertRowId());
  return result;
}

DbResult Rewrite(const AuditLog& row) {
  return Execute("UPDATE " + QuoteIdentifier(AuditLog::kTableName) + " SET kind = ?, fields = ? WHERE id = ?",
                 std::vector<SqlValue>{SqlValue(row.Kind), SqlValue(row.Changes), SqlValue(row.ID)});
}

// Folds a later change of the same record into an entry: the first "before" stays, the last
// "after" wins; a field back where it began drops out; a deletion is what remains of a record.
void Merge(PendingEntry& entry, const AuditedChange& later) {
  if (later.kind == AuditedChange::Kind::kDelete) entry.kind = later.kind;
  for (const auto& [column, change] : later.fields) {
    auto* known = entry.fields.if_contains(column);
    if (known == nullptr) {
      entry.fields[column] = change;
      continue;
    }
    if (known->as_object().contains("changed")) continue;  // a secret stays "changed"
    known->as_object()["after"] = change.as_object().at("after");
    if (known->as_object().at("before") == known->as_object().at("after")) entry.fields.erase(column);
  }
}

void WriteToLog(const PendingEntry& entry) {
  const global::Logger& log = global::LogInstance();
  if (!log.Enabled(global::LogLevel::kInfo)) return;
  log.Info("audit", {{"audit_id", entry.row.ID},
                     {"user_id", entry.row.UserId},
                     {"user_name", entry.row.UserName},
                     {"address", entry.row.Address},
                     {"action", entry.row.Action},
                     {"kind", entry.row.Kind},
                     {"table", entry.row.RecordTable},
                     {"record_id", entry.row.RecordId},
                     {"fields", entry.fields}});
}

bool InTransaction() { return sqlite3_get_autocommit(global::SQLite().Connection().getHandle()) == 0; }

}  // namespace

AuditScope::AuditScope(AuditActor actor) : actor_(std::move(actor)), serial_(++t_last_serial), previous_(t_scope) {
  t_scope = this;
}

AuditScope::~AuditScope() { t_scope = previous_; }

const AuditScope* CurrentAuditScope() { return t_scope; }

std::string_view AuditKindName(AuditedChange::Kind kind) {
  switch (kind) {
    case AuditedChange::Kind::kInsert: return "insert";
    case AuditedChange::Kind::kDelete: return "delete";
    case AuditedChange::Kind::kUpdate: break;
  }
  return "update";
}

boost::json::value AuditShown(boost::json::value value) {
  if (!value.is_string() || value.as_string().size() <= kAuditTextBytes) return value;
  const std::string_view text = value.as_string();
  std::size_t cut = kAuditTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  std::string shown(text.substr(0, cut));
  shown += "…（共 " + std::to_string(text.size()) + " 字节）";
  return boost::json::value(shown);
}

AuditedWrite::AuditedWrite() : scope_(t_scope) {
  if (scope_ == nullptr) {
    error_ = "no audit scope";
    return;
  }
  outermost_ = !InTransaction();
  error_ = Execute(outermost_ ? "BEGIN IMMEDIATE" : "SAVEPOINT tarn_audit", {}).error;
  open_ = !error_;
}

AuditedWrite::~AuditedWrite() {
  if (open_) RollBack();
}

void AuditedWrite::RollBack() {
  open_ = false;
  if (outermost_) {
    Execute("ROLLBACK", {});
    return;
  }
  Execute("ROLLBACK TO tarn_audit", {});
  Execute("RELEASE tarn_audit", {});
}

DbResult AuditedWrite::Finish(DbResult written, std::string_view table, std::vector<AuditedChange> changes) {
  if (!open_) return DbResult{0, error_.value_or("the audited write was not begun")};
  if (!written.Ok()) {
    RollBack();
    return written;
  }
  const AuditActor& actor = scope_->Actor();
  const RecordTime now = RecordTime::Now();
  // Staged until the unit has ended well, so that a failure leaves the pending list as it was.
  std::vector<PendingEntry> added;
  std::vector<std::pair<std::size_t, PendingEntry>> merged;
  for (AuditedChange& change : changes) {
    std::optional<std::size_t> known;
    for (std::size_t i = 0; i < t_pending.size() && !outermost_; ++i) {
      const PendingEntry& entry = t_pending[i];
      if (entry.scope_serial == scope_->Serial() && entry.row.RecordTable == table &&
          entry.row.RecordId == change.record_id) {
        known = i;
      }
    }
    PendingEntry entry;
    if (known) {
      entry = t_pending[*known];
      Merge(entry, change);
    } else {
      entry.scope_serial = scope_->Serial();
      entry.kind = change.kind;
      entry.fields = std::move(change.fields);
      entry.row.CreatedAt = now;
      entry.row.UpdatedAt = now;
      entry.row.UserId = actor.user_id;
      entry.row.UserName = actor.user_name;
      entry.row.Address = actor.address;
      entry.row.Action = actor.action;
      entry.row.RecordTable = std::string(table);
      entry.row.RecordId = change.record_id;
    }
    entry.row.Kind = std::string(AuditKindName(entry.kind));
    entry.row.Changes = boost::json::serialize(entry.fields);
    DbResult stored = known ? Rewrite(entry.row) : Insert(entry.row);
    if (!stored.Ok()) {
      RollBack();
      return DbResult{0, "the audit log could not be written: " + stored.error.value_or("")};
    }
    if (known) {
      merged.emplace_back(*known, std::move(entry));
    } else {
      added.push_back(std::move(entry));
    }
  }
  if (DbResult ended = Execute(outermost_ ? "COMMIT" : "RELEASE tarn_audit", {}); !ended.Ok()) {
    RollBack();
    return DbResult{0, ended.error};
  }
  open_ = false;
  for (auto& [index, entry] : merged) t_pending[index] = std::move(entry);
  for (auto& entry : added) t_pending.push_back(std::move(entry));
  if (outermost_) AuditTransactionCommitted();
  return written;
}

void AuditTransactionCommitted() {
  std::vector<PendingEntry> committed;
  committed.swap(t_pending);
  for (const PendingEntry& entry : committed) WriteToLog(entry);
}

void AuditTransactionRolledBack() { t_pending.clear(); }

}  // namespace model
