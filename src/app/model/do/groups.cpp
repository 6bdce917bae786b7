#include "app/model/do/groups.h"

namespace model {

const FieldTable<Groups>& Groups::Fields() {
  static const FieldTable<Groups> table = TableFields<Groups>({
      {"group_pid", "group_pid", &Groups::GroupPid, "integer DEFAULT 0", kQuoted},
      {"group_avatar", "group_avatar", &Groups::GroupAvatar, "text"},
      {"group_name", "group_name", &Groups::GroupName, "text"},
      {"group_py_name", "group_py_name", &Groups::GroupPyName, "text", kUnique},
      {"group_desc", "group_desc", &Groups::GroupDesc, "text"},
  });
  return table;
}

}  // namespace model
