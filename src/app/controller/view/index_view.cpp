#include "app/controller/view/index_view.h"

#include "app/global/ini.h"
#include "app/router/template_registry.h"
#include "app/utils/session.h"

namespace index_view {

void Home(http::Context& ctx) {
  // The header and the menus show the account as it was at sign-in, like the guards see it.
  const model::Users user = utils::GetSessionUserInfo(ctx);
  ctemplate::TemplateDictionary data("index_html");
  if (user.IsAdmin) data.ShowSection("isAdmin");
  data.SetValue("userName", user.UserName);
  router::SetTextAndBranch(data, "userNickName1", user.UserNickName);
  router::SetTextAndBranch(data, "avator", user.UserAvatar);
  // Optional: a deployment that sets no address loads no outside script.
  router::SetTextAndBranch(data, "analytics_script", global::INI().Section("").Key("analytics_script"));
  ctx.Html(200, router::RenderHTML("index_html", data));
}

}  // namespace index_view
