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

// An entry of the transaction open on this thread's connection: kept here while the
// transaction runs, stored just before it commits, logged once it has.
struct PendingEntry {
  std::uint64_t scope_serial = 0;
  AuditLog row;  // as stored (kind and fields when stored); its ID once stored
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

// Stores the entries of the transaction, in order, each learning its row's ID.
DbResult InsertAll(std::vector<PendingEntry>& entries) {
  std::vector<SqlValue> values;
  for (PendingEntry& entry : entries) {
    entry.row.Kind = std::string(AuditKindName(entry.kind));
    entry.row.Changes = boost::json::serialize(entry.fields);
    values.clear();
    for (const auto& field : AuditLog::Fields()) {
      if (field.column.empty() || field.column == "id") continue;
      values.push_back(FieldToSql(entry.row, field));
    }
    DbResult result = ExecuteCached(InsertSql(), values);
    if (!result.Ok()) return result;
    entry.row.ID = static_cast<std::uint64_t>(LastInsertRowId());
  }
  return DbResult{static_cast<std::int64_t>(entries.size()), std::nullopt};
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

// Writes the committed entry's line; its fields go into the line as they are, not copied.
void WriteToLog(PendingEntry& entry) {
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
                     {"fields", std::move(entry.fields)}});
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
  if (outermost_) {
    error_ = ExecuteCached("BEGIN IMMEDIATE", {}).error;
    open_ = !error_;
  }
}

AuditedWrite::~AuditedWrite() {
  if (open_) RollBack();
}

void AuditedWrite::RollBack() {
  open_ = false;
  ExecuteCached("ROLLBACK", {});
  t_pending.clear();
}

DbResult AuditedWrite::Finish(DbResult written, std::string_view table, std::vector<AuditedChange> changes) {
  if (error_) return DbResult{0, error_};
  if (!written.Ok()) {
    if (open_) RollBack();
    return written;  // a failed statement changed nothing, so there is nothing to record
  }
  const AuditActor& actor = scope_->Actor();
  const RecordTime now = RecordTime::Now();
  for (AuditedChange& change : changes) {
    PendingEntry* known = nullptr;
    for (PendingEntry& entry : t_pending) {
      if (entry.scope_serial == scope_->Serial() && entry.row.RecordTable == table &&
          entry.row.RecordId == change.record_id) {
        known = &entry;
      }
    }
    if (known != nullptr) {
      Merge(*known, change);
      continue;
    }
    PendingEntry& entry = t_pending.emplace_back();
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
  if (!outermost_) return written;  // stored when the transaction commits
  if (DbResult stored = AuditBeforeCommit(); !stored.Ok()) {
    RollBack();
    return stored;
  }
  if (DbResult ended = ExecuteCached("COMMIT", {}); !ended.Ok()) {
    RollBack();
    return DbResult{0, ended.error};
  }
  open_ = false;
  AuditTransactionCommitted();
  return written;
}

DbResult AuditBeforeCommit() {
  if (t_pending.empty()) return DbResult{0, std::nullopt};
  DbResult stored = InsertAll(t_pending);
  if (!stored.Ok()) return DbResult{0, "the audit log could not be written: " + stored.error.value_or("")};
  return stored;
}

void AuditTransactionCommitted() {
  std::vector<PendingEntry> committed;
  committed.swap(t_pending);
  for (PendingEntry& entry : committed) WriteToLog(entry);
}

void AuditTransactionRolledBack() { t_pending.clear(); }

}  // namespace model
