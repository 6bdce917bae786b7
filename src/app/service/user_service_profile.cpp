#include "app/service/changing_password.h"
#include "app/service/user_service.h"

namespace user_service {

std::pair<model::Users, model::DbResult> FindUserByUserName(std::string_view user_name) {
  model::Users user;
  // SQLite compares text byte for byte under its default collation, so names differing in
  // letter case or trailing blanks are different accounts.
  model::DbResult result = model::Table<model::Users>().Where("user_name = ?", user_name).First(user);
  return {std::move(user), std::move(result)};
}

model::DbResult UpdateUserByID(const model::Users& user) {
  // Only the fields the own profile may change; flags and name stay whatever the caller holds.
  model::Users changes;
  changes.ID = user.ID;
  changes.Password = user.Password;
  changes.UserNickName = user.UserNickName;
  changes.UserAvatar = user.UserAvatar;
  changes.UserMail = user.UserMail;
  changes.UserRealName = user.UserRealName;
  if (changes.Password.empty()) return model::UpdateRecord(changes);
  return ChangingPassword(changes.ID, [&] { return model::UpdateRecord(changes); });
}

}  // namespace user_service
