// Account administration: the user list, one account, flags, password reset, save.
#include "app/service/paging.h"
#include "app/service/saved_fields.h"
#include "app/service/svn_names.h"
#include "app/service/user_service.h"
#include "app/service/user_summary_row.h"

namespace user_service {
namespace {

// The name and password of an account are also its Subversion credentials and go into the
// access files as they are; refuse what would break those files.
bool CanStoreCredentials(const model::Users& user) {
  if (user.ID == 0 || !user.UserName.empty()) {
    if (!svn_names::IsValidSvnName(user.UserName)) return false;
  }
  return svn_names::IsSafeSvnValue(user.Password);
}

}  // namespace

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
  model::DbResult result;
  for (auto [column, value] : {std::pair{"is_admin", form.IsAdmin}, std::pair{"is_auth", form.IsAuth},
                               std::pair{"is_delete", form.IsDelete}}) {
    result = model::Table<model::Users>().Where("id = ?", form.ID).UpdateColumn(column, value);
    if (!result.Ok()) break;
  }
  return result;
}

model::DbResult UpdateUserPasswordById(std::string_view password, std::uint64_t id) {
  return model::Table<model::Users>().Where("id = ?", id).UpdateColumn("password", password);
}

std::pair<std::vector<model::Users>, model::DbResult> ListAllUsers() {
  std::vector<model::Users> users;
  model::DbResult result = model::Table<model::Users>().Order("id").Find(users);
  return {std::move(users), std::move(result)};
}

model::DbResult SavaOrUpdateUser(const model::Users& user) {
  if (!CanStoreCredentials(user)) return model::DbResult{0, "user name or password not allowed in the access files"};
  model::Users record = SavedFields(user);
  if (record.ID == 0) return model::Create(record);
  return model::UpdateRecord(record);
}

}  // namespace user_service
