/*
 * Maps the sign-in form's JSON keys to its two members through a field table built once.
 */
#include "app/model/vo/user_login.h"

namespace model {

const FieldTable<UserLogin>& UserLogin::Fields() {
  static const FieldTable<UserLogin> table{
      {"", "username", &UserLogin::UserName},
      {"", "password", &UserLogin::Password},
  };
  return table;
}

}  // namespace model
