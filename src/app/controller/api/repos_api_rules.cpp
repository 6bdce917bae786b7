// Access rules and the access files.
#include <boost/json/array.hpp>
#include <charconv>
#include <cstdio>

#include "app/controller/api/answers.h"
#include "app/controller/api/repos_api.h"
#include "app/service/repo_service.h"
#include "app/utils/session.h"

namespace repos_api {
namespace {

// The rule list answer: each rule with every column under its column name, plus the names
// of its user and role (null where it names none).
template <class Rule>
void AnswerRules(http::Context& ctx,
                 const std::pair<std::vector<repo_service::AclRow<Rule>>, model::DbResult>& read) {
  if (!read.second.Ok()) return utils::RError(ctx, "获取数据失败！");
  boost::json::array rows;
  rows.reserve(read.first.size());
  for (const auto& row : read.first) {
    boost::json::object object = model::ToColumnJson(row.rule);
    object["user_name"] = row.user_name ? boost::json::value(*row.user_name) : boost::json::value(nullptr);
    object["role_name"] = row.role_name ? boost::json::value(*row.role_name) : boost::json::value(nullptr);
    rows.push_back(std::move(object));
  }
  utils::RSuccess(ctx, std::move(rows));
}

template <class Rule, class List>
void ListRules(http::Context& ctx, List list) {
  auto id = controller::ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  AnswerRules<Rule>(ctx, list(*id));
}

// The rule named by the body's "id" (any letter case), a JSON number; 0 when it is missing
// or not a whole number, which no rule has.
std::int64_t ReadRuleId(const http::Context& ctx) {
  auto body = controller::ReadJsonBody(ctx);
  if (!body || !body->is_object()) return 0;
  std::int64_t id = 0;
  for (const auto& member : body->as_object()) {
    if (!model::JsonKeyMatchesFolded(member.key(), "id")) continue;
    const boost::json::value& value = member.value();
    if (value.is_int64()) id = value.as_int64();
    else if (value.is_uint64() && value.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) id = static_cast<std::int64_t>(value.as_uint64());
    else id = 0;
  }
  return id;
}

// The root named by the sync body's "id": decimal digits in a JSON string; 0 otherwise.
std::uint64_t ReadSyncRootId(const http::Context& ctx) {
  auto body = controller::ReadJsonBody(ctx);
  if (!body) return 0;
  const std::string text = controller::StringMember(*body, "id");
  std::uint64_t id = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, id);
  if (text.empty() || error != std::errc() || stop != end || text.front() == '+' || text.front() == '-') return 0;
  return id;
}

}  // namespace

void AddReposAcl(http::Context& ctx) {
  auto rule = controller::ReadJsonRecord<model::RepoUsers>(ctx);
  controller::AnswerWrite(ctx, repo_service::SavaOrUpateReposAcl(rule), "保存成功！", "保存失败！");
}

void AddReposProjectAcl(http::Context& ctx) {
  auto rule = controller::ReadJsonRecord<model::ProjectUsers>(ctx);
  controller::AnswerWrite(ctx, repo_service::SavaOrUpateReposProjectAcl(rule), "保存成功！", "保存失败！");
}

void ListAllReposAcl(http::Context& ctx) {
  ListRules<model::RepoUsers>(ctx, repo_service::ListAllReposAclByProjID);
}

void ListAllReposProjectAcl(http::Context& ctx) {
  ListRules<model::ProjectUsers>(ctx, repo_service::ListAllReposProjectAclByProjID);
}

void DelRepoAcl(http::Context& ctx) {
  controller::AnswerWrite(ctx, repo_service::DelRepoAclByID(ReadRuleId(ctx)), "删除成功", "删除失败");
}

void DelRepoProjectAcl(http::Context& ctx) {
  controller::AnswerWrite(ctx, repo_service::DelRepoProjectAclByID(ReadRuleId(ctx)), "删除成功", "删除失败");
}

void SyncRepoAcl2Local(http::Context& ctx, const repo_service::SvnTools& tools) {
  const std::uint64_t id = ReadSyncRootId(ctx);
  if (id == 0) return utils::RError(ctx, "获取数据错误");
  auto [repo, found] = repo_service::FindRepoById(id);
  if (!found.Ok()) return utils::RError(ctx, "参数传递错误");
  if (repo.RepoConfDir.empty()) return utils::RError(ctx, "仓库信息未配置全！");
  const model::Users me = utils::GetSessionUserInfo(ctx);
  if (auto failure = repo_service::SyncRepoAcl2Local(repo.ID, repo.RepoConfDir, tools, {me.ID, me.UserName})) {
    // The reason goes to the page (a refused authz says which line svnserve would refuse)
    // and stays in the server's output for the administrator of the machine.
    std::fprintf(stderr, "配置信息同步失败 (root %llu): %s\n", static_cast<unsigned long long>(repo.ID),
                 failure->c_str());
    return utils::RErrorBecause(ctx, "配置信息同步失败", *failure);
  }
  utils::RSuccess(ctx, "配置信息同步成功");
}

}  // namespace repos_api
