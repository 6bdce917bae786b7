#pragma once
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A user account; its name and password are also the account's Subversion credentials.
/// A plain value; not shared between threads.
struct Users : BaseRecord {
  std::string UserName;
  std::string Password;
  std::string UserNickName;
  std::string UserRealName;
  std::string UserMail;
  std::string UserAvatar;
  std::string UserDesc;
  bool IsAuth = false;
  bool IsDelete = false;
  bool IsAdmin = false;

  static constexpr std::string_view kTableName = "users";
  static const FieldTable<Users>& Fields();
};

}  // namespace model
