// The role assignment form: the one administration page filled from the database on the
// server, since its three choice lists are part of the page.
#include <utility>
#include <vector>

#include "app/controller/view/users_view.h"
#include "app/controller/view/users_view_pages.h"
#include "app/service/user_service.h"

namespace users_view {
namespace {

// One section dictionary of `list` per record read, the record's ID set on it and the rest
// by `fill`. A failed read is not reported: its choice list keeps only the empty choice.
template <class R, class Fill>
void AddChoices(ctemplate::TemplateDictionary& data, const char* list,
                const std::pair<std::vector<R>, model::DbResult>& read, Fill fill) {
  if (!read.second.Ok()) return;
  for (const R& record : read.first) {
    ctemplate::TemplateDictionary* choice = data.AddSectionDictionary(list);
    choice->SetIntValue("ID", static_cast<long>(record.ID));
    fill(*choice, record);
  }
}

}  // namespace

void ManagerUserGroupRoleAdd(http::Context& ctx) {
  const std::int64_t id = detail::IntQuery(ctx, "id");
  if (id < 0) return detail::RenderNotFound(ctx);
  ctemplate::TemplateDictionary data("manager_user_group_role_add_html");
  data.SetIntValue("id", id);
  AddChoices(data, "roles", user_service::ListAllRoles(), [](auto& choice, const model::Roles& role) {
    choice.SetValue("RoleName", role.RoleName);
    choice.SetValue("RolePyName", role.RolePyName);
  });
  AddChoices(data, "users", user_service::ListAllUsers(), [](auto& choice, const model::Users& user) {
    choice.SetValue("UserName", user.UserName);
  });
  AddChoices(data, "groups", user_service::ListAllGroups(), [](auto& choice, const model::Groups& group) {
    choice.SetValue("GroupName", group.GroupName);
  });
  detail::RenderPage(ctx, "manager_user_group_role_add_html", data);
}

}  // namespace users_view
