// Roots, discovery and projects.
#include <boost/json/array.hpp>

#include "app/controller/api/answers.h"
#include "app/controller/api/repos_api.h"
#include "app/service/repo_service.h"
#include "app/utils/session.h"

namespace repos_api {
namespace {

// Answers a list of records in their JSON form, or `failure` when the read failed.
template <class R>
void AnswerRecords(http::Context& ctx, const std::pair<std::vector<R>, model::DbResult>& read,
                   std::string_view failure) {
  // On a failed read only the failure text is sent; any rows already read are dropped.
  if (!read.second.Ok()) return utils::RError(ctx, failure);
  boost::json::array rows;
  rows.reserve(read.first.size());
  for (const R& record : read.first) rows.push_back(model::ToJson(record));
  utils::RSuccess(ctx, std::move(rows));
}

}  // namespace

void AddRepos(http::Context& ctx) {
  auto repo = controller::ReadJsonObjectRecord<model::Repos>(ctx);
  // A body that is not a JSON object is refused here, so no empty record is ever saved.
  if (!repo) return utils::RError(ctx, "保存失败！");
  controller::AnswerWrite(ctx, repo_service::SavaOrUpateRepos(*repo), "保存成功！", "保存失败！");
}

void ListAllRepos(http::Context& ctx) { AnswerRecords(ctx, repo_service::ListAllRepos(), "获取数据失败！"); }

void SyncLocalRepos(http::Context& ctx) {
  auto body = controller::ReadJsonRecord<model::Repos>(ctx);
  // ReadJsonRecord leaves ID at 0 when the body lacks a readable id, and no stored root has 0.
  if (body.ID == 0) return utils::RError(ctx, "获取数据错误");
  auto [repo, found] = repo_service::FindRepoById(body.ID);
  if (!found.Ok()) return utils::RError(ctx, "参数传递错误");
  // The names found in the root's directory on the machine are what get synced into projects.
  auto [names, unreadable] = repo_service::ListLinuxDirNotConf(repo.RepoLinuxDir);
  if (unreadable) return utils::RError(ctx, "仓库获取本地数据错误，请检查仓库配置信息！");
  auto [saved, failure] = repo_service::SaveOrUpdateReosProject(repo.ID, names);
  // Saving nothing gets the same answer as a failure, for example when every directory is already
  // recorded.
  if (saved == 0 || failure) return utils::RError(ctx, "获取列表失败或已同步一致！");
  utils::RSuccess(ctx, "获取列表成功！");
}

void ListAllReposProject(http::Context& ctx) {
  // A non-numeric id reads as 0 and is still passed on to the list query.
  auto id = controller::ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  AnswerRecords(ctx, repo_service::ListAllReposProjectByRepoID(*id), "获取数据失败！");
}

void AddReposProject(http::Context& ctx, const repo_service::SvnTools& tools) {
  auto project = controller::ReadJsonRecord<model::RepoProject>(ctx);
  // ID 0 marks a new project, whose creator is taken from the session; an update keeps whatever
  // creator id the body carries.
  if (project.ID == 0) project.ProjCreateUserId = utils::GetSessionUserInfo(ctx).ID;
  controller::AnswerWrite(ctx, repo_service::SavaOrUpateReposProject(std::move(project), tools), "保存成功！",
                          "保存失败！");
}

}  // namespace repos_api
