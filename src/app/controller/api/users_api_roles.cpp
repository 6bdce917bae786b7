// Role and role assignment handlers.
#include "app/controller/api/users_api.h"
#include "app/controller/api/answers.h"
#include "app/service/user_service.h"

namespace users_api {

// Paging is read and answered by the shared AnswerPage helper, as for users and assignments.
void ListPageRoles(http::Context& ctx) { controller::AnswerPage(ctx, user_service::PageRolesList); }

void AddRole(http::Context& ctx) {
  auto role = controller::ReadJsonRecord<model::Roles>(ctx);
  // One service call both creates and updates, so the same texts answer either case.
  controller::AnswerWrite(ctx, user_service::SavaOrUpdateRole(role), "更新成功！", "更新失败！");
}

void FindRoleById(http::Context& ctx) { controller::AnswerRecordById(ctx, user_service::FindRoleById); }

void AddUserGroupRole(http::Context& ctx) {
  auto assignment = controller::ReadJsonRecord<model::RoleGroupUser>(ctx);
  controller::AnswerWrite(ctx, user_service::SavaOrUpdateRoleGroupUser(assignment), "更新成功！", "更新失败！");
}

// An assignment is looked up by the "id" query through the same helper as roles.
void FindUserGroupRoleById(http::Context& ctx) { controller::AnswerRecordById(ctx, user_service::FindRoleGroupUserById); }

void ListPageRoleGroupUsers(http::Context& ctx) { controller::AnswerPage(ctx, user_service::PageRoleGroupUsersList); }

// The removal id comes from the body, read by the shared AnswerRemoval helper.
void DelRoleGroupUser(http::Context& ctx) { controller::AnswerRemoval(ctx, user_service::DelRoleGroupUserByID); }

}  // namespace users_api
