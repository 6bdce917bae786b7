// Who may do what where, from the rules a sync would write now.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/controller/api/answers.h"
#include "app/controller/api/repos_api.h"
#include "app/controller/api/repos_api_query.h"
#include "app/service/effective_access.h"
#include "app/service/repo_service.h"
#include "app/service/user_service.h"

namespace repos_api {
namespace {

// The reasons for one access verdict, copied in order as JSON strings.
boost::json::array Because(const repo_service::PathAccess& access) {
  boost::json::array lines;
  for (const std::string& line : access.because) lines.push_back(boost::json::string(line));
  return lines;
}

void AnswerFailure(http::Context& ctx, const repo_service::AccessQuestionFailure& failure) {
  // A database failure gets the plain read-failure text; every other kind also carries
  // failure.reason through RErrorBecause.
  if (failure.kind == repo_service::AccessQuestionFailure::kDatabase) return utils::RError(ctx, "获取数据失败！");
  utils::RErrorBecause(ctx, "权限规则无法写入 authz 文件", failure.reason);
}

}  // namespace

void EffectiveAccess(http::Context& ctx) {
  auto repo = RootFromQuery(ctx);
  // RootFromQuery has already answered its failure, so there is nothing left to send.
  if (!repo) return;
  // An absent "user_id" reads as "", which ParseDecimal rejects; "+5" is accepted, "5x" is not.
  const auto user_id = controller::ParseDecimal(ctx.Req().QueryOr("user_id", ""));
  if (!user_id) return utils::RError(ctx, "参数传递错误");
  auto [user, found] = user_service::FindUserByUserID(*user_id);
  // A user that does not exist is treated as a bad parameter; any other failed read answers as a
  // data failure.
  if (!found.Ok()) return utils::RError(ctx, found.NotFound() ? "参数传递错误" : "获取数据失败！");

  // Access is computed for the account's name, so the numeric user_id matters only for this
  // lookup.
  auto [rows, failure] = repo_service::EffectiveAccess(repo->ID, user.UserName);
  // An empty optional means the question could not be answered, and `failure` says why.
  if (!rows) return AnswerFailure(ctx, failure);
  boost::json::array data;
  data.reserve(rows->size());
  for (const auto& row : *rows) {
    data.push_back({{"project", row.project},
                    {"path", row.path},
                    {"access", row.access.access},
                    {"because", Because(row.access)}});
  }
  utils::RSuccess(ctx, std::move(data));
}

void PathAccess(http::Context& ctx) {
  auto id = controller::ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  auto [project, found] = repo_service::FinfRepoProjectByByID(*id);
  if (!found.Ok()) return utils::RError(ctx, found.NotFound() ? "参数传递错误" : "获取数据失败！");

  // Without a "path" query the project's root "/" is asked about.
  auto [accounts, failure] = repo_service::AccountsWithAccess(project, ctx.Req().QueryOr("path", "/"));
  if (!accounts) return AnswerFailure(ctx, failure);
  boost::json::array users;
  for (const auto& account : accounts->accounts) {
    users.push_back({{"user_name", account.user_name},
                     {"access", account.access.access},
                     {"because", Because(account.access)}});
  }
  boost::json::object data;
  data["project"] = project.ProjName;
  // The path answered is the one the service returns, not the raw query text.
  data["path"] = accounts->path;
  data["users"] = std::move(users);
  utils::RSuccess(ctx, std::move(data));
}

}  // namespace repos_api
