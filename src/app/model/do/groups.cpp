/*
 * Checks a group before it is stored and describes the groups table, whose short name is unique
 * and whose parent ID travels quoted in JSON.
 */
#include "app/model/do/groups.h"
#include "app/model/svn_names.h"

namespace model {

std::optional<std::string> Groups::Refuse(const Groups& values) {
  // An empty short name passes; only a non-empty one must be a valid Subversion name.
  if (!values.GroupPyName.empty() && !svn_names::IsValidSvnName(values.GroupPyName)) {
    return "group short name not allowed in the access files";
  }
  return std::nullopt;
}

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
