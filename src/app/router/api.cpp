#include <vector>

#include "app/controller/api/audit_api.h"
#include "app/controller/api/repos_api.h"
#include "app/controller/api/users_api.h"
#include "app/middleware/audit.h"
#include "app/middleware/sign_in_throttle.h"
#include "app/middleware/user_login.h"
#include "app/router/router.h"

namespace router {

void apiRouter(const http::RouteGroup& api, const repo_service::SvnTools& tools) {
  // Signing in and out and the own profile need no guard: their handlers cope with visitors.
  // Sign-in only slows down after repeated failures.
  api.POST("/user/login", "users_api::LoginController", users_api::LoginController,
           {middleware::SignInThrottleMiddleware});
  // Sign-out records the session as ended: a write, so it waits in the writers' queue.
  api.GET("/user/logout", "users_api::LogoutController", users_api::LogoutController, {}, http::Runs::kWrites);
  // The account is read from this thread's cache while the database is unchanged, so the
  // read answers on the connection's own thread.
  api.GET("/user/get_current_login_info", "users_api::GetCurrentLoginInfo", users_api::GetCurrentLoginInfo, {},
          http::Runs::kInline);
  // Writes are recorded in the audit log (middleware::Audited), the own profile's included;
  // signing in and out are not.
  api.POST("/user/update_current_login_info", "users_api::UpdateCurrentLoginUser",
           middleware::Audited("/update_current_login_info", users_api::UpdateCurrentLoginUser), {},
           http::Runs::kWrites);
  apiUserRouter(api);
  apiReposRouter(api, tools);
  // The audit log is read by administrators only.
  http::RouteGroup audit = api.Group("/audit", {middleware::LoginAuthJSONMiddleware});
  audit.GET("/list", "audit_api::ListAuditLog", audit_api::ListAuditLog, {middleware::LoginCheckJSONAdminMiddleware});
}

void apiUserRouter(const http::RouteGroup& api) {
  // Every route here is for administrators; a visitor who is none gets the permission page.
  http::RouteGroup user = api.Group("/user", {middleware::LoginCheckAdminMiddleware});
  // Every route that changes the database waits in the writers' queue, its writes recorded.
  const http::Runs writes = http::Runs::kWrites;
  auto write = [&user, writes](std::string_view path, std::string name, http::Step handler) {
    user.POST(path, std::move(name), middleware::Audited(path, std::move(handler)), {}, writes);
  };
  user.GET("/list_page", "users_api::ListPageUsers", users_api::ListPageUsers);
  user.GET("/find_user_by_id", "users_api::FindUserByID", users_api::FindUserByID);
  write("/update_user_by_id", "users_api::UpdateUserById", users_api::UpdateUserById);
  write("/reset_user_password", "users_api::ResetUserPassword", users_api::ResetUserPassword);
  user.GET("/list_tree_page_group", "users_api::ListTreePageGroup", users_api::ListTreePageGroup);
  user.GET("/list_tree_group", "users_api::ListTreeGroup", users_api::ListTreeGroup);
  write("/add_group", "users_api::AddGroup", users_api::AddGroup);
  user.GET("/find_group_by_id", "users_api::FindGroupById", users_api::FindGroupById);
  user.GET("/list_all_users", "users_api::ListAllUsers", users_api::ListAllUsers);
  write("/group_add_user", "users_api::AddGroupUser", users_api::AddGroupUser);
  user.GET("/list_group_users", "users_api::ListGroupUsers", users_api::ListGroupUsers);
  write("/del_group_user", "users_api::DelGroupUser", users_api::DelGroupUser);
  user.GET("/list_role_page", "users_api::ListPageRoles", users_api::ListPageRoles);
  write("/add_role", "users_api::AddRole", users_api::AddRole);
  user.GET("/find_role_by_id", "users_api::FindRoleById", users_api::FindRoleById);
  write("/add_user_group_role", "users_api::AddUserGroupRole", users_api::AddUserGroupRole);
  user.GET("/find_user_group_role_by_id", "users_api::FindUserGroupRoleById", users_api::FindUserGroupRoleById);
  user.GET("/list_role_group_user_page", "users_api::ListPageRoleGroupUsers", users_api::ListPageRoleGroupUsers);
  write("/del_user_group_role", "users_api::DelRoleGroupUser", users_api::DelRoleGroupUser);
  write("/add_user", "users_api::AddUser", users_api::AddUser);
}

void apiReposRouter(const http::RouteGroup& api, const repo_service::SvnTools& tools) {
  http::RouteGroup repos = api.Group("/repos", {middleware::LoginAuthJSONMiddleware});
  const std::vector<http::Step> admin = {middleware::LoginCheckJSONAdminMiddleware};
  // An administrator's write, recorded in the audit log; `runs` for those that run tools.
  auto write = [&repos, &admin](std::string_view path, std::string name, http::Step handler,
                                http::Runs runs = http::Runs::kWrites) {
    repos.POST(path, std::move(name), middleware::Audited(path, std::move(handler)), admin, runs);
  };
  // Handlers that run tools get the tools' settings, and wait for them on the pool kept for
  // child processes; the project creation among them stores its row from there, since
  // svnadmin must not hold up the writers' queue.
  auto with_tools = [tools](void (*handler)(http::Context&, const repo_service::SvnTools&)) {
    return [tools, handler](http::Context& ctx) { handler(ctx, tools); };
  };
  write("/add_repos", "repos_api::AddRepos", repos_api::AddRepos);
  write("/sync_local_repos", "repos_api::SyncLocalRepos", repos_api::SyncLocalRepos);
  repos.GET("/list_all_repos", "repos_api::ListAllRepos", repos_api::ListAllRepos, admin);
  repos.GET("/list_all_repo_project", "repos_api::ListAllReposProject", repos_api::ListAllReposProject);
  repos.GET("/list_root_dir", "repos_api::ListRootRepos", with_tools(repos_api::ListRootRepos), {},
            http::Runs::kChildProcesses);
  repos.POST("/list_root_dir_child", "repos_api::ListRootReposChild", with_tools(repos_api::ListRootReposChild), {},
             http::Runs::kChildProcesses);
  write("/add_repos_ptoject", "repos_api::AddReposProject", with_tools(repos_api::AddReposProject),
        http::Runs::kChildProcesses);
  write("/add_project_acl", "repos_api::AddReposProjectAcl", repos_api::AddReposProjectAcl);
  write("/add_repo_acl", "repos_api::AddReposAcl", repos_api::AddReposAcl);
  repos.GET("/list_all_repo_project_acl", "repos_api::ListAllReposProjectAcl", repos_api::ListAllReposProjectAcl,
            admin);
  repos.GET("/list_all_repo_acl", "repos_api::ListAllReposAcl", repos_api::ListAllReposAcl, admin);
  write("/del_repo_project_acl", "repos_api::DelRepoProjectAcl", repos_api::DelRepoProjectAcl);
  write("/del_repo_acl", "repos_api::DelRepoAcl", repos_api::DelRepoAcl);
  write("/sync_repo_acl_to_local", "repos_api::SyncRepoAcl2Local", with_tools(repos_api::SyncRepoAcl2Local),
        http::Runs::kChildProcesses);
  repos.GET("/preview_repo_acl", "repos_api::PreviewRepoAcl", with_tools(repos_api::PreviewRepoAcl), admin,
            http::Runs::kChildProcesses);
  repos.GET("/acl_history", "repos_api::ListAclHistory", repos_api::ListAclHistory, admin);
  repos.GET("/acl_history_entry", "repos_api::FindAclHistoryEntry", repos_api::FindAclHistoryEntry, admin);
  repos.GET("/acl_drift", "repos_api::ListAclDrift", repos_api::ListAclDrift, admin);
  repos.GET("/effective_access", "repos_api::EffectiveAccess", repos_api::EffectiveAccess, admin);
  repos.GET("/path_access", "repos_api::PathAccess", repos_api::PathAccess, admin);
}

}  // namespace router
