/*
 * Describes the roles table: name, short name and description as text, with a unique index on the
 * short name.
 */
#include "app/model/do/roles.h"

namespace model {

const FieldTable<Roles>& Roles::Fields() {
  static const FieldTable<Roles> table = TableFields<Roles>({
      {"role_name", "role_name", &Roles::RoleName, "text"},
      {"role_py_name", "role_py_name", &Roles::RolePyName, "text", kUnique},
      {"role_desc", "role_desc", &Roles::RoleDesc, "text"},
  });
  return table;
}

}  // namespace model
