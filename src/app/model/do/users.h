#pragma once
#include <cstdint>
#include <optional>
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
  /// Moves when the account's password is changed or reset, ending every session signed in
  /// before. A column only: never part of the account's JSON form.
  std::int64_t SessionEpoch = 0;

  static constexpr std::string_view kTableName = "users";
  static const FieldTable<Users>& Fields();
  /// The name and password are the account's Subversion credentials, written into authz and
  /// passwd as they are: a name svnserve would misread or a password holding a line break is refused.
  static std::optional<std::string> Refuse(const Users& values);
};

}  // namespace model
