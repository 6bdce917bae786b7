// Group tree and membership handlers.
#include "app/controller/api/users_api.h"
#include "app/controller/api/answers.h"
#include "app/service/user_service.h"

namespace users_api {

namespace {

// The tree as the tree reads answer it: null when the groups could not be read.
utils::DataWriter TreeText(const std::optional<model::GroupTree>& tree) {
  return [&tree](std::string& out) {
    if (tree) model::AppendJson(out, *tree);
    else out += "null";
    return true;
  };
}

}  // namespace

void ListTreePageGroup(http::Context& ctx) {
  model::PageForm form = controller::ReadPageForm(ctx);
  model::TreeGroupPage page = user_service::PageTreeGroupsList(form.PageNum, form.Limit);
  utils::RPageSuccessWith(ctx, page.Count, TreeText(page.Datas));
}

void ListTreeGroup(http::Context& ctx) {
  // The member page's tree shows every group; the page size only has to exceed them all.
  model::TreeGroupPage page = user_service::PageTreeGroupsList(1, 100000);
  utils::RSuccessWith(ctx, TreeText(page.Datas));
}

void AddGroup(http::Context& ctx) {
  auto group = controller::ReadJsonRecord<model::Groups>(ctx);
  controller::AnswerWrite(ctx, user_service::SavaOrUpdateGroup(group), "更新成功！", "更新失败！");
}

void FindGroupById(http::Context& ctx) { controller::AnswerRecordById(ctx, user_service::FindGroupById); }

void AddGroupUser(http::Context& ctx) {
  auto membership = controller::ReadJsonRecord<model::UserGroup>(ctx);
  controller::AnswerWrite(ctx, user_service::AddGroupUser(membership), "添加成功！", "添加失败!");
}

void ListGroupUsers(http::Context& ctx) {
  auto id = controller::ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  auto [members, result] = user_service::ListGroupUsers(*id);
  if (!result.Ok()) return utils::RError(ctx, "获取数据错误！");
  // The member table reads a group without members as null.
  if (members.empty()) return utils::RSuccess(ctx, nullptr);
  utils::RSuccess(ctx, std::move(members));
}

void DelGroupUser(http::Context& ctx) { controller::AnswerRemoval(ctx, user_service::DelGroupUserByID); }

}  // namespace users_api
