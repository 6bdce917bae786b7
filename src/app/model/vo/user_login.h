#pragma once
#include <string>

#include "app/model/field_table.h"

namespace model {

/// The sign-in form: JSON "username" and "password". A plain value; not shared.
struct UserLogin {
  std::string UserName;
  std::string Password;

  static const FieldTable<UserLogin>& Fields();
};

}  // namespace model
