// Account administration handlers.
#include "app/controller/api/users_api.h"
#include "app/controller/api/answers.h"
#include "app/global/ini.h"
#include "app/service/user_service.h"

namespace users_api {

void ListPageUsers(http::Context& ctx) { controller::AnswerPage(ctx, user_service::PageUsesList); }

void FindUserByID(http::Context& ctx) {
  // The stored password is cleared before the record is answered.
  controller::AnswerRecordById(ctx, user_service::FindUserByUserID, [](model::Users& user) { user.Password.clear(); });
}

void UpdateUserById(http::Context& ctx) {
  auto form = controller::ReadJsonRecord<model::UpdateUserIsInfo>(ctx);
  controller::AnswerWrite(ctx, user_service::UpdateUserIsById(form), "更新成功！", "更新失败！");
}

void ResetUserPassword(http::Context& ctx) {
  auto form = controller::ReadJsonRecord<model::UpdateUserIsInfo>(ctx);
  // A form with no readable ID is refused before any write.
  if (form.ID == 0) return utils::RError(ctx, "访问错误！");
  // Every reset sets the same password, taken from the "reset_password" key of the ini file's
  // unnamed section.
  const std::string& password = global::INI().Section("").Key("reset_password");
  controller::AnswerWrite(ctx, user_service::UpdateUserPasswordById(password, form.ID), "更新成功！", "更新失败！");
}

void ListAllUsers(http::Context& ctx) {
  // Written into the answer row by row: tens of thousands of accounts are never held as
  // records or JSON values all at once.
  const bool answered = utils::RSuccessWith(ctx, [](std::string& out) {
    // The array is built by hand: a comma goes before each element except the first.
    out += '[';
    bool first = true;
    const model::DbResult read = user_service::ForEachUser([&](model::Users& user) {
      // Cleared before the row is written, so no password reaches the answer.
      user.Password.clear();
      if (!first) out += ',';
      first = false;
      model::AppendJson(out, user);
    });
    out += ']';
    // The writer's result is the read's success; a false result from RSuccessWith leads to the
    // error answer below.
    return read.Ok();
  });
  if (!answered) utils::RError(ctx, "获取数据错误！");
}

void AddUser(http::Context& ctx) {
  auto user = controller::ReadJsonRecord<model::Users>(ctx);
  controller::AnswerWrite(ctx, user_service::SavaOrUpdateUser(user), "更新成功！", "更新失败！");
}

}  // namespace users_api
