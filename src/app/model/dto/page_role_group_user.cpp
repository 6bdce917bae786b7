/*
 * Describes a role assignment list row: each entry gives only a column and a JSON key, with no SQL
 * declaration or flags, and the ID and times keep the base records' JSON keys.
 */
#include "app/model/dto/page_role_group_user.h"

namespace model {

const FieldTable<PageRoleGroupUser>& PageRoleGroupUser::Fields() {
  using P = PageRoleGroupUser;
  static const FieldTable<P> table{
      {"id", "ID", &P::ID},
      {"role_name", "role_name", &P::RoleName},
      {"role_py_name", "role_py_name", &P::RolePyName},
      {"group_name", "group_name", &P::GroupName},
      {"user_name", "user_name", &P::UserName},
      {"created_at", "CreatedAt", &P::CreatedAt},
      {"updated_at", "UpdatedAt", &P::UpdatedAt},
  };
  return table;
}

}  // namespace model
