/*
 * Describes the role_group_users table: role, user and group IDs, all quoted in JSON, with an
 * index on the role ID.
 */
#include "app/model/do/role_group_user.h"

namespace model {

const FieldTable<RoleGroupUser>& RoleGroupUser::Fields() {
  static const FieldTable<RoleGroupUser> table = TableFields<RoleGroupUser>({
      {"role_id", "role_id", &RoleGroupUser::RoleId, "integer", kQuoted | kIndexed},
      {"user_id", "user_id", &RoleGroupUser::UserId, "integer", kQuoted},
      {"group_id", "group_id", &RoleGroupUser::GroupId, "integer", kQuoted},
  });
  return table;
}

}  // namespace model
