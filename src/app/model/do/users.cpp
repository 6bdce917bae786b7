/*
 * Checks an account before it is stored and describes the users table, whose name is unique and
 * whose password is marked secret for the audit log.
 */
#include "app/model/do/users.h"
#include "app/model/svn_names.h"

namespace model {

std::optional<std::string> Users::Refuse(const Users& values) {
  // An empty name skips the name check, but the password is checked on every call.
  if (!values.UserName.empty() && !svn_names::IsValidSvnName(values.UserName)) return "user name not allowed in the access files";
  if (!svn_names::IsSafeSvnValue(values.Password)) return "password not allowed in the access files";
  return std::nullopt;
}

const FieldTable<Users>& Users::Fields() {
  // The session epoch has an empty JSON key, so it never appears in JSON; fields whose declaration
  // holds DEFAULT are left out of an insert when zero.
  static const FieldTable<Users> table = TableFields<Users>({
      {"user_name", "user_name", &Users::UserName, "text", kUnique},
      {"password", "password", &Users::Password, "text", kSecret},
      {"user_nick_name", "user_nick_name", &Users::UserNickName, "text"},
      {"user_real_name", "user_real_name", &Users::UserRealName, "text"},
      {"user_mail", "user_mail", &Users::UserMail, "text"},
      {"user_avatar", "user_avator", &Users::UserAvatar, "text"},
      {"user_desc", "user_desc", &Users::UserDesc, "text"},
      {"is_auth", "is_auth", &Users::IsAuth, "numeric DEFAULT false"},
      {"is_delete", "is_delete", &Users::IsDelete, "numeric DEFAULT false"},
      {"is_admin", "is_admin", &Users::IsAdmin, "numeric DEFAULT false"},
      {"session_epoch", "", &Users::SessionEpoch, "integer DEFAULT 0"},
  });
  return table;
}

}  // namespace model
