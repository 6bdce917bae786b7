/*
 * Builds the fixed JSON row shown for an account, copying its name and mail fields and turning
 * each of its three flags into a one-character yes or no text.
 */
#include "app/service/user_summary_row.h"

namespace user_service {

boost::json::object UserSummaryRow(std::uint64_t id, const model::Users& user) {
  auto yes_no = [](bool flag) { return flag ? "是" : "否"; };
  boost::json::object row;
  row.emplace("ID", id);
  row.emplace("user_name", user.UserName);
  row.emplace("user_nick_name", user.UserNickName);
  row.emplace("user_real_name", user.UserRealName);
  row.emplace("user_mail", user.UserMail);
  row.emplace("is_admin", yes_no(user.IsAdmin));
  row.emplace("is_auth", yes_no(user.IsAuth));
  row.emplace("is_delete", yes_no(user.IsDelete));
  return row;
}

}  // namespace user_service
