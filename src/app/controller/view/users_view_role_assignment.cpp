// The role assignment form, filled from the database on the server since its three choice
// lists are part of the page.
#include "app/controller/view/users_view.h"

#include "app/controller/view/page_render.h"
#include "app/service/user_service.h"

namespace users_view {

void ManagerUserGroupRoleAdd(http::Context& ctx) {
  const std::int64_t id = page_render::IntQuery(ctx, "id");
  if (id < 0) return page_render::RenderNotFound(ctx);
  ctemplate::TemplateDictionary data("manager_user_group_role_add_html");
  data.SetIntValue("id", id);
  page_render::AddRoleAndUserChoices(data);
  page_render::AddChoices(data, "groups", user_service::ListAllGroups(), [](auto& choice, const model::Groups& group) {
    choice.SetValue("GroupName", group.GroupName);
  });
  page_render::RenderPage(ctx, "manager_user_group_role_add_html", data);
}

}  // namespace users_view
