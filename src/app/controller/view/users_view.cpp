#include "app/controller/view/users_view.h"

#include "app/controller/view/page_render.h"
#include "app/global/ini.h"
#include "app/utils/session.h"

namespace users_view {
namespace {

using page_render::IntQuery;
using page_render::RenderNotFound;
using page_render::RenderPage;

// The sign-in page sends the browser to "back" afterwards, so only a path on this site may
// pass: "//host" and "/\host" are read by browsers as another site, and browsers drop tabs
// and line breaks from addresses, which would turn "/\t/host" into "//host".
bool IsSitePath(std::string_view back) {
  if (back.empty() || back[0] != '/') return false;
  if (back.size() > 1 && (back[1] == '/' || back[1] == '\\')) return false;
  for (unsigned char c : back) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Renders a form page whose only key is the integer "id".
void RenderIdForm(http::Context& ctx, std::string_view name, std::int64_t id) {
  ctemplate::TemplateDictionary data{std::string(name)};
  data.SetIntValue("id", id);
  RenderPage(ctx, name, data);
}

}  // namespace

void LoginView(http::Context& ctx) {
  if (!utils::GetSessionUserInfo(ctx).UserName.empty()) return ctx.Redirect(302, "/");
  std::string back = ctx.Req().QueryOr("back", "/");
  if (!IsSitePath(back)) back = "/";
  ctemplate::TemplateDictionary data("login_html");
  data.SetValue("back", back);
  RenderPage(ctx, "login_html", data);
}

void ManagerUserUpdateInfo(http::Context& ctx) { RenderPage(ctx, "user_manager_set_user_html"); }

void ManagerView(http::Context& ctx) {
  ctemplate::TemplateDictionary data("user_manager_html");
  data.SetValue("resetPassword", global::INI().Section("").Key("reset_password"));
  RenderPage(ctx, "user_manager_html", data);
}

void ManagerUserEditView(http::Context& ctx) {
  const std::string id = ctx.Req().QueryOr("id", "-1");
  if (id == "-1") return RenderNotFound(ctx);
  ctemplate::TemplateDictionary data("user_manager_edit_userinfo_html");
  data.SetValue("id", id);
  RenderPage(ctx, "user_manager_edit_userinfo_html", data);
}

void ManagerUserAddView(http::Context& ctx) { RenderPage(ctx, "user_manager_add_user_html"); }

void ManagerGroup(http::Context& ctx) { RenderPage(ctx, "user_group_html"); }

void UserGroupNew(http::Context& ctx) {
  ctemplate::TemplateDictionary data("user_group_new_html");
  data.SetIntValue("id", IntQuery(ctx, "id"));
  data.SetValue("pid", ctx.Req().QueryOr("pid", "0"));
  RenderPage(ctx, "user_group_new_html", data);
}

void ManagerGroupUser(http::Context& ctx) { RenderPage(ctx, "manager_group_user_html"); }

void ManagerGroupUserAdd(http::Context& ctx) {
  const std::int64_t id = IntQuery(ctx, "id");
  if (id <= 0) return RenderNotFound(ctx);
  RenderIdForm(ctx, "manager_group_user_add_html", id);
}

void ManagerRole(http::Context& ctx) { RenderPage(ctx, "manager_role_html"); }

void ManagerRoleAdd(http::Context& ctx) {
  const std::int64_t id = IntQuery(ctx, "id");
  if (id < 0) return RenderNotFound(ctx);  // 0 opens the form for a new role
  RenderIdForm(ctx, "manager_role_add_html", id);
}

void ManagerUserGroupRole(http::Context& ctx) { RenderPage(ctx, "manager_user_group_role_html"); }

}  // namespace users_view
