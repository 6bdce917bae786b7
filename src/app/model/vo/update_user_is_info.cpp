/*
 * Builds the flags form's field table, mapping each JSON key to its member and marking all four
 * kQuoted.
 */
#include "app/model/vo/update_user_is_info.h"

namespace model {

const FieldTable<UpdateUserIsInfo>& UpdateUserIsInfo::Fields() {
  using U = UpdateUserIsInfo;
  // A function-local static, built on the first call and then shared by reference.
  static const FieldTable<U> table{
      {"", "id", &U::ID, {}, kQuoted},
      {"", "is_auth", &U::IsAuth, {}, kQuoted},
      {"", "is_delete", &U::IsDelete, {}, kQuoted},
      {"", "is_admin", &U::IsAdmin, {}, kQuoted},
  };
  return table;
}

}  // namespace model
