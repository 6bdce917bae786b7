// The browsing pages: a project's tree, a file's content, a file between two revisions.
#include <string>

#include "app/controller/request_params.h"
#include "app/controller/view/page_render.h"
#include "app/controller/view/repos_view.h"
#include "app/service/repo_service.h"
#include "app/utils/session.h"

namespace repos_view {
namespace {

// A revision as the comparison takes it: a decimal whole number above 0.
std::optional<std::int64_t> Revision(const http::Context& ctx, std::string_view key) {
  // An absent key reads as the empty text and goes to ParseDecimal like any other value; whatever
  // it rejects, and every result of 0 or below, gives nullopt, so "0" and "-5" are refused as
  // well.
  auto value = controller::ParseDecimal(ctx.Req().QueryOr(key, ""));
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

}  // namespace

void ReposLookProject(http::Context& ctx) {
  // Absent reads as "-1", so only an absent id or the literal "-1" gives the not-found page; an
  // empty id passes and reaches the template as empty text.
  const std::string id = ctx.Req().QueryOr("id", "-1");
  if (id == "-1") return page_render::RenderNotFound(ctx);
  ctemplate::TemplateDictionary data("repos_look_project_html");
  data.SetValue("id", id);
  page_render::RenderPage(ctx, "repos_look_project_html", data);
}

void ReposLookFileContent(http::Context& ctx, const repo_service::SvnTools& tools) {
  // Here the default is empty, so only an absent or empty address is refused and "-1" is passed on
  // to LookProjectContent.
  const std::string address = ctx.Req().QueryOr("id", "");
  if (address.empty()) return page_render::RenderNotFound(ctx);
  const model::Users user = utils::GetSessionUserInfo(ctx);
  ctemplate::TemplateDictionary data("repos_look_contents_html");
  data.SetValue("contents", repo_service::LookProjectContent(address, user.UserName, user.Password, tools));
  page_render::RenderPage(ctx, "repos_look_contents_html", data);
}

void ReposLookFileVersionDiff(http::Context& ctx, const repo_service::SvnTools& tools) {
  const std::string address = ctx.Req().QueryOr("id", "");
  const auto cv = Revision(ctx, "cv");
  const auto tv = Revision(ctx, "tv");
  // Both revisions are read before this check so that one not-found answer covers a missing
  // address and either bad revision.
  if (address.empty() || !cv || !tv) return page_render::RenderNotFound(ctx);
  const model::Users user = utils::GetSessionUserInfo(ctx);
  ctemplate::TemplateDictionary data("repos_look_diff_version_contents_html");
  data.SetValue("contents",
                repo_service::LookProjectDiffVersionContent(address, *cv, *tv, user.UserName, user.Password, tools));
  data.SetIntValue("cv", static_cast<long>(*cv));
  data.SetIntValue("tv", static_cast<long>(*tv));
  data.SetValue("id", address);
  page_render::RenderPage(ctx, "repos_look_diff_version_contents_html", data);
}

}  // namespace repos_view
