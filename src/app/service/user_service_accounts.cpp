// Account administration: the user list, one account, flags, password reset, save.
#include "app/model/transaction.h"
#include "app/service/changing_password.h"
#include "app/service/paging.h"
#include "app/service/saved_fields.h"
#include "app/service/user_service.h"
#include "app/service/user_summary_row.h"

namespace user_service {

std::pair<model::PageDatas, model::DbResult> PageUsesList(std::int64_t page, std::int64_t limit) {
  model::PageDatas result;
  std::vector<model::Users> users;
  model::DbResult read = ReadPage(page, limit, result.Count, users);
  if (users.empty()) {
    result.Datas = nullptr;  // the user table reads an empty page as null
  } else {
    boost::json::array rows;
    rows.reserve(users.size());
    for (const auto& user : users) rows.push_back(UserSummaryRow(user.ID, user));
    result.Datas = std::move(rows);
  }
  return {std::move(result), std::move(read)};
}

std::pair<model::Users, model::DbResult> FindUserByUserID(std::int64_t id) {
  model::Users user;
  model::DbResult result = model::Table<model::Users>().Where("id = ?", id).First(user);
  return {std::move(user), std::move(result)};
}

model::DbResult UpdateUserIsById(const model::UpdateUserIsInfo& form) {
  // The three flags change together or not at all.
  model::WriteTransaction transaction;
  if (!transaction.Ok()) return model::DbResult{0, transaction.Error()};
  model::DbResult result;
  for (auto [column, value] : {std::pair{"is_admin", form.IsAdmin}, std::pair{"is_auth", form.IsAuth},
                               std::pair{"is_delete", form.IsDelete}}) {
    result = model::Table<model::Users>().Where("id = ?", form.ID).UpdateColumn(column, value);
    if (!result.Ok()) return result;
  }
  model::DbResult committed = transaction.Commit();
  return committed.Ok() ? result : committed;
}

model::DbResult UpdateUserPasswordById(std::string_view password, std::uint64_t id) {
  return ChangingPassword(id, [&] { return model::Table<model::Users>().Where("id = ?", id).UpdateColumn("password", password); });
}

std::pair<std::vector<model::Users>, model::DbResult> ListAllUsers() {
  std::vector<model::Users> users;
  model::DbResult result = model::Table<model::Users>().Order("id").Find(users);
  return {std::move(users), std::move(result)};
}

model::DbResult ForEachUser(const std::function<void(model::Users&)>& each) {
  return model::Table<model::Users>().Order("id").Each(each);
}

model::DbResult SavaOrUpdateUser(const model::Users& user) {
  // The record refuses names and passwords that would break the access files; an account
  // without a name could not sign in to svnserve at all.
  if (user.ID == 0 && user.UserName.empty()) return model::DbResult{0, "an account needs a user name"};
  model::Users record = SavedFields(user);
  if (record.ID == 0) return model::Create(record);
  if (record.Password.empty()) return model::UpdateRecord(record);
  return ChangingPassword(record.ID, [&] { return model::UpdateRecord(record); });
}

}  // namespace user_service
