#include <vector>

#include "app/controller/view/audit_view.h"
#include "app/controller/view/index_view.h"
#include "app/controller/view/repos_view.h"
#include "app/controller/view/users_view.h"
#include "app/middleware/user_login.h"
#include "app/router/router.h"

namespace router {

void viewRouter(const http::RouteGroup& root, const repo_service::SvnTools& tools) {
  // The home and sign-in pages read only the session and the configuration: no blocking work.
  root.GET("/", "index_view::Home", index_view::Home, {middleware::LoginAuthHTMLMiddleware}, http::Runs::kInline);
  usersRouter(root);
  reposRouter(root, tools);
}

void usersRouter(const http::RouteGroup& root) {
  // No group guard: the sign-in page must stay open, the own profile needs only a
  // signed-in user, and every administration page checks the administrator flag alone
  // (a visitor gets the permission page there, not the sign-in page).
  http::RouteGroup user = root.Group("/user");
  const std::vector<http::Step> admin = {middleware::LoginCheckAdminMiddleware};
  user.GET("/login", "users_view::LoginView", users_view::LoginView, {}, http::Runs::kInline);
  user.GET("/register", "users_view::LoginView", users_view::LoginView, {}, http::Runs::kInline);
  user.GET("/user_manager_set_user", "users_view::ManagerUserUpdateInfo", users_view::ManagerUserUpdateInfo,
           {middleware::LoginAuthHTMLMiddleware});
  user.GET("/manager_user", "users_view::ManagerView", users_view::ManagerView, admin);
  user.GET("/user_manager_edit_userinfo", "users_view::ManagerUserEditView", users_view::ManagerUserEditView, admin);
  user.GET("/user_manager_add_user", "users_view::ManagerUserAddView", users_view::ManagerUserAddView, admin);
  user.GET("/manager_group", "users_view::ManagerGroup", users_view::ManagerGroup, admin);
  user.GET("/user_group_new", "users_view::UserGroupNew", users_view::UserGroupNew, admin);
  user.GET("/manager_group_user", "users_view::ManagerGroupUser", users_view::ManagerGroupUser, admin);
  user.GET("/manager_group_user_add", "users_view::ManagerGroupUserAdd", users_view::ManagerGroupUserAdd, admin);
  user.GET("/manager_role", "users_view::ManagerRole", users_view::ManagerRole, admin);
  user.GET("/manager_role_add", "users_view::ManagerRoleAdd", users_view::ManagerRoleAdd, admin);
  user.GET("/manager_user_group_role", "users_view::ManagerUserGroupRole", users_view::ManagerUserGroupRole, admin);
  user.GET("/manager_user_group_role_add", "users_view::ManagerUserGroupRoleAdd",
           users_view::ManagerUserGroupRoleAdd, admin);
  // The page reads nothing but the session; its table asks "/api/audit/list".
  user.GET("/audit_log", "audit_view::AuditLog", audit_view::AuditLog, admin, http::Runs::kInline);
}

void reposRouter(const http::RouteGroup& root, const repo_service::SvnTools& tools) {
  // Every repository page needs a signed-in user; all but the project list (which every
  // user browses from) are the administrator's. Pages that read nothing but the session
  // and the query render on the I/O thread; those that read the database go to the pool.
  http::RouteGroup repos = root.Group("/repos", {middleware::LoginAuthHTMLMiddleware});
  const std::vector<http::Step> admin = {middleware::LoginCheckAdminMiddleware};
  const http::Runs inline_page = http::Runs::kInline;
  repos.GET("/import_repo", "repos_view::ImportRepo", repos_view::ImportRepo, admin, inline_page);
  repos.GET("/repos_new_project", "repos_view::ReposNewProject", repos_view::ReposNewProject, admin, inline_page);
  repos.GET("/repos_project_acl", "repos_view::ReposProjectUserRole", repos_view::ReposProjectUserRole, admin,
            inline_page);
  repos.GET("/repos_new_project_acl", "repos_view::ReposProjectNewRole", repos_view::ReposProjectNewRole, admin);
  repos.GET("/repos_acl", "repos_view::ReposAcl", repos_view::ReposAcl, admin, inline_page);
  repos.GET("/repos_new_acl", "repos_view::ReposNewAcl", repos_view::ReposNewAcl, admin);
  repos.GET("/repos_project_list", "repos_view::ReposProjectList", repos_view::ReposProjectList);
  repos.GET("/repos_list", "repos_view::ReposList", repos_view::ReposList, admin, inline_page);
  repos.GET("/repos_acl_history", "repos_view::ReposAclHistory", repos_view::ReposAclHistory, admin, inline_page);
  repos.GET("/repos_effective_access", "repos_view::ReposEffectiveAccess", repos_view::ReposEffectiveAccess, admin);
  // Browsing is for every signed-in user; the file pages wait on svn, on the pool kept for tools.
  repos.GET("/look_repo_project", "repos_view::ReposLookProject", repos_view::ReposLookProject, {}, inline_page);
  repos.GET("/look_file_content", "repos_view::ReposLookFileContent",
            [tools](http::Context& ctx) { repos_view::ReposLookFileContent(ctx, tools); }, {},
            http::Runs::kChildProcesses);
  repos.GET("/look_version_diff", "repos_view::ReposLookFileVersionDiff",
            [tools](http::Context& ctx) { repos_view::ReposLookFileVersionDiff(ctx, tools); }, {},
            http::Runs::kChildProcesses);
}

}  // namespace router
