/*
 * Describes the user_groups table: a user ID and a group ID, both quoted in JSON, with no index or
 * uniqueness.
 */
#include "app/model/do/user_group.h"

namespace model {

const FieldTable<UserGroup>& UserGroup::Fields() {
  static const FieldTable<UserGroup> table = TableFields<UserGroup>({
      {"user_id", "user_id", &UserGroup::UserId, "integer", kQuoted},
      {"group_id", "group_id", &UserGroup::GroupId, "integer", kQuoted},
  });
  return table;
}

}  // namespace model
