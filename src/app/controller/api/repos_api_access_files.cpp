// What a root's access files would become, what they were, and whether they drifted.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/controller/api/answers.h"
#include "app/controller/api/repos_api.h"
#include "app/controller/api/repos_api_query.h"
#include "app/service/access_drift.h"
#include "app/service/access_preview.h"
#include "app/service/acl_history.h"
#include "app/service/repo_service.h"

namespace repos_api {

// Reads the query "id" and loads that root. On any failure it has already written the error answer
// and returns nothing, so callers only need to return. An unknown root answers like a bad
// parameter; a failed read answers 获取数据失败！.
std::optional<model::Repos> RootFromQuery(http::Context& ctx) {
  auto id = controller::ReadIdQuery(ctx);
  if (!id) {
    utils::RError(ctx, "参数传递错误");
    return std::nullopt;
  }
  auto [repo, found] = repo_service::FindRepoById(static_cast<std::uint64_t>(*id));
  if (!found.Ok()) {
    utils::RError(ctx, found.NotFound() ? "参数传递错误" : "获取数据失败！");
    return std::nullopt;
  }
  return repo;
}

void PreviewRepoAcl(http::Context& ctx, const repo_service::SvnTools& tools) {
  auto repo = RootFromQuery(ctx);
  if (!repo) return;
  // A root without a configuration directory is refused before any rules are read or any tool is
  // run.
  if (repo->RepoConfDir.empty()) return utils::RError(ctx, "仓库信息未配置全！");
  auto [preview, failure] = repo_service::PreviewRepoAcl(repo->ID, repo->RepoConfDir, tools);
  if (!preview) {
    // Only a database failure hides its reason; any other failure (such as the local files or the
    // tools) passes failure.reason along with the message.
    if (failure.kind == repo_service::AclPreviewFailure::kDatabase) return utils::RError(ctx, "获取数据失败！");
    return utils::RErrorBecause(ctx, "仓库获取本地数据错误，请检查仓库配置信息！", failure.reason);
  }
  boost::json::array passwd;
  for (const auto& change : preview->passwd) passwd.push_back({{"user_name", change.user_name}, {"change", change.change}});
  boost::json::array problems;
  for (const auto& problem : preview->problems) problems.push_back(boost::json::string(problem));
  // The answer holds the authz diff text, the passwd changes as user_name/change pairs, the valid
  // flag and the problems as plain strings.
  boost::json::object data;
  data["authz"] = preview->authz_diff;
  data["passwd"] = std::move(passwd);
  data["valid"] = preview->valid;
  data["problems"] = std::move(problems);
  utils::RSuccess(ctx, std::move(data));
}

void ListAclHistory(http::Context& ctx) {
  auto repo = RootFromQuery(ctx);
  if (!repo) return;
  // The lambda borrows repo by reference; AnswerPage calls it before returning, so the root is
  // still alive when the page is read.
  controller::AnswerPage(ctx, [&](std::int64_t page, std::int64_t limit) {
    return repo_service::PageAclHistory(repo->ID, page, limit);
  });
}

void FindAclHistoryEntry(http::Context& ctx) {
  auto id = controller::ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  auto [entry, found] = repo_service::FindAclHistoryEntry(static_cast<std::uint64_t>(*id));
  if (!found.Ok()) return utils::RError(ctx, "数据获取错误");
  // The history row's own fields come first, then previous_id and diff are added beside them.
  boost::json::object data = model::ToJson(entry.sync);
  data["previous_id"] = entry.previous_id;
  data["diff"] = entry.diff;
  utils::RSuccess(ctx, std::move(data));
}

void ListAclDrift(http::Context& ctx) {
  auto [states, read] = repo_service::AclDriftOfRoots();
  if (!read.Ok()) return utils::RError(ctx, "获取数据失败！");
  // The key for scripts, the text for people.
  static constexpr std::pair<std::string_view, std::string_view> kShown[] = {
      {"in_step", "一致"},
      {"changes_waiting", "有修改待同步"},
      {"changed_by_hand", "文件被手工修改"},
      {"unknown", "无法判断"},
  };
  boost::json::array rows;
  rows.reserve(states.size());
  for (const auto& drift : states) {
    // drift.state indexes kShown directly, so the table's order must match the state numbers: 0
    // in_step, 1 changes_waiting, 2 changed_by_hand, 3 unknown.
    const auto& [state, text] = kShown[drift.state];
    rows.push_back({{"id", drift.repo_id}, {"state", state}, {"text", text}, {"reason", drift.reason}});
  }
  utils::RSuccess(ctx, std::move(rows));
}

}  // namespace repos_api
