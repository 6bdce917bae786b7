// Sign-in, sign-out and the own profile.
#include <boost/json.hpp>

#include "app/controller/api/users_api.h"
#include "app/controller/request_params.h"
#include "app/model/vo/user_login.h"
#include "app/service/sign_in_throttle.h"
#include "app/service/user_service.h"
#include "app/utils/res.h"
#include "app/utils/session.h"

namespace users_api {
namespace {

// Passwords are compared as stored: same length, same bytes; the comparison takes the same
// time wherever the first difference lies.
bool SamePassword(std::string_view typed, std::string_view stored) {
  if (typed.size() != stored.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < typed.size(); ++i) diff |= static_cast<unsigned char>(typed[i] ^ stored[i]);
  return diff == 0;
}

}  // namespace

void LoginController(http::Context& ctx) {
  model::UserLogin form;
  auto body = controller::ReadJsonBody(ctx);
  if (!body || !model::FromJson(*body, form)) ctx.Status(400);

  auto [user, found] = user_service::FindUserByUserName(form.UserName);
  if (!found.Ok()) return utils::RError(ctx, "用户名错误！");
  if (!SamePassword(form.Password, user.Password)) return utils::RError(ctx, "用户密码错误！");
  user_service::SignInAttempts().Succeeded(form.UserName, ctx.Req().remote_address);
  utils::SetSessionUserInfo(ctx, user);
  utils::RSuccess(ctx, "用户登录成功");
}

void LogoutController(http::Context& ctx) {
  // Recorded as ended, so a copy of the cookie taken before cannot sign in again.
  if (auto signed_in = utils::GetSignedIn(ctx)) {
    user_service::EndSession(signed_in->user.ID, signed_in->session_id, utils::kSessionLifetimeSeconds);
  }
  utils::ClearSessionUserInfo(ctx);
  ctx.Redirect(302, "/");
}

void GetCurrentLoginInfo(http::Context& ctx) {
  model::Users user = utils::GetSessionUserInfo(ctx);
  user.Password.clear();
  utils::RSuccess(ctx, model::ToJson(user));
}

void UpdateCurrentLoginUser(http::Context& ctx) {
  boost::json::value form = controller::ReadJsonBody(ctx).value_or(nullptr);
  model::Users current = utils::GetSessionUserInfo(ctx);
  if (!SamePassword(controller::StringMember(form, "password"), current.Password)) {
    return utils::RError(ctx, "用户原始密码输入错误！");
  }
  std::string new_password = controller::StringMember(form, "new_password");
  if (!new_password.empty() && controller::StringMember(form, "new_ok_password") != new_password) {
    return utils::RError(ctx, "输入的两次密码不一致！");
  }
  model::Users changes;
  changes.ID = current.ID;
  changes.Password = new_password;
  changes.UserNickName = controller::StringMember(form, "user_nick_name");
  changes.UserAvatar = controller::StringMember(form, "user_avator");
  changes.UserMail = controller::StringMember(form, "user_mail");
  changes.UserRealName = controller::StringMember(form, "user_real_name");
  model::DbResult result = user_service::UpdateUserByID(changes);
  if (!result.Ok() || result.rows <= 0) return utils::RError(ctx, "用户信息修改错误");
  // A new password ended every session of the account; this one goes on under a new cookie.
  if (!new_password.empty()) {
    auto [account, found] = user_service::FindUserByUserID(static_cast<std::int64_t>(current.ID));
    if (found.Ok()) utils::SetSessionUserInfo(ctx, account);
  }
  utils::RSuccess(ctx, "用户信息修改成功！");
}

}  // namespace users_api
