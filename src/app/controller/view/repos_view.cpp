#include "app/controller/view/repos_view.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "app/controller/view/page_render.h"
#include "app/service/repo_service.h"
#include "app/utils/session.h"

namespace repos_view {
namespace {

using page_render::RenderNotFound;
using page_render::RenderPage;

// Renders page `name` for the record named by the text query values `keys`, each passed on
// unchanged under its own key, with the choice lists that `choices` adds (if given). A value
// that is absent or "-1" (the pages' "no record chosen") gives the not-found page instead.
void RenderChosenRecordPage(http::Context& ctx, std::string_view name, std::initializer_list<std::string_view> keys,
                            void (*choices)(ctemplate::TemplateDictionary&) = nullptr) {
  ctemplate::TemplateDictionary data{std::string(name)};
  for (std::string_view key : keys) {
    const std::string value = ctx.Req().QueryOr(key, "-1");
    if (value == "-1") return RenderNotFound(ctx);
    data.SetValue(ctemplate::TemplateString(key.data(), key.size()), value);
  }
  if (choices != nullptr) choices(data);
  RenderPage(ctx, name, data);
}

}  // namespace

void ReposProjectList(http::Context& ctx) {
  ctemplate::TemplateDictionary data("repos_project_list_html");
  if (utils::GetSessionUserInfo(ctx).IsAdmin) data.ShowSection("isAdmin");
  page_render::AddChoices(data, "repos", repo_service::ListAllRepos(), [](auto& choice, const model::Repos& repo) {
    choice.SetValue("RepoName", repo.RepoName);
  });
  RenderPage(ctx, "repos_project_list_html", data);
}

void ReposList(http::Context& ctx) { RenderPage(ctx, "repos_list_html"); }

void ImportRepo(http::Context& ctx) { RenderPage(ctx, "repos_import_html"); }

void ReposNewProject(http::Context& ctx) { RenderChosenRecordPage(ctx, "repos_new_project_html", {"repo_id"}); }

void ReposAcl(http::Context& ctx) { RenderChosenRecordPage(ctx, "repos_acl_html", {"id"}); }

void ReposNewAcl(http::Context& ctx) {
  RenderChosenRecordPage(ctx, "repos_new_acl_html", {"id"}, page_render::AddRoleAndUserChoices);
}

void ReposProjectUserRole(http::Context& ctx) {
  RenderChosenRecordPage(ctx, "repos_project_acl_html", {"id", "repo_id"});
}

void ReposProjectNewRole(http::Context& ctx) {
  RenderChosenRecordPage(ctx, "repos_new_project_acl_html", {"id"}, page_render::AddRoleAndUserChoices);
}

void ReposAclHistory(http::Context& ctx) { RenderChosenRecordPage(ctx, "repos_acl_history_html", {"id"}); }

void ReposEffectiveAccess(http::Context& ctx) {
  RenderChosenRecordPage(ctx, "repos_effective_access_html", {"id"}, page_render::AddUserChoices);
}

}  // namespace repos_view
