/*
 * Page rendering helpers: named templates rendered as HTML with status 200, a not-found page,
 * lenient integer queries, and template choice lists filled from the user service.
 */
#include "app/controller/view/page_render.h"

#include <string>

#include "app/controller/request_params.h"
#include "app/service/user_service.h"

namespace page_render {

void RenderPage(http::Context& ctx, std::string_view name, ctemplate::TemplateDictionary& data) {
  ctx.Html(200, router::RenderHTML(name, data));
}

void RenderPage(http::Context& ctx, std::string_view name) {
  // An empty dictionary named after the template.
  ctemplate::TemplateDictionary data{std::string(name)};
  RenderPage(ctx, name, data);
}

void RenderNotFound(http::Context& ctx) { RenderPage(ctx, "error_not_fund_html"); }

std::int64_t IntQuery(const http::Context& ctx, std::string_view key) {
  // A missing key reads as "0", and text that is not a number also gives 0.
  return controller::ParseDecimal(ctx.Req().QueryOr(key, "0")).value_or(0);
}

void AddRoleAndUserChoices(ctemplate::TemplateDictionary& data) {
  // Roles are added before users.
  AddChoices(data, "roles", user_service::ListAllRoles(), [](auto& choice, const model::Roles& role) {
    choice.SetValue("RoleName", role.RoleName);
    choice.SetValue("RolePyName", role.RolePyName);
  });
  AddUserChoices(data);
}

void AddUserChoices(ctemplate::TemplateDictionary& data) {
  AddChoices(data, "users", user_service::ListAllUsers(), [](auto& choice, const model::Users& user) {
    choice.SetValue("UserName", user.UserName);
  });
}

}  // namespace page_render
