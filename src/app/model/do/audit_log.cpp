#include "app/model/do/audit_log.h"

namespace model {

const FieldTable<AuditLog>& AuditLog::Fields() {
  // Every administrator write adds a row and the list is read now and then, newest first
  // (the row order): so no index but the row ID's, not even the usual one on deleted_at
  // (entries are never deleted), and no AUTOINCREMENT (its counter row would be rewritten
  // too; with no row ever deleted, IDs only grow anyway). Each costs every write a page.
  static const FieldTable<AuditLog> table = [] {
    FieldTable<AuditLog> fields = TableFields<AuditLog>({
        {"user_id", "user_id", &AuditLog::UserId, "integer", kQuoted},
        {"user_name", "user_name", &AuditLog::UserName, "text"},
        {"address", "address", &AuditLog::Address, "text"},
        {"action", "action", &AuditLog::Action, "text"},
        {"kind", "kind", &AuditLog::Kind, "text"},
        {"record_table", "record_table", &AuditLog::RecordTable, "text"},
        {"record_id", "record_id", &AuditLog::RecordId, "integer", kQuoted},
        {"fields", "fields", &AuditLog::Changes, "text"},
    });
    for (auto& field : fields) field.flags &= ~kIndexed;
    fields.front().decl = "integer PRIMARY KEY";
    return fields;
  }();
  return table;
}

}  // namespace model
