#pragma once
#include "http/context.h"

// Page handlers of the sign-in page and of the user, group and role administration pages.
// Each renders one template with status 200; a page whose query parameters are missing or
// invalid renders the not-found page "error_not_fund_html" instead. The guards in front of
// them are set by the route table. Stateless; safe from any thread.
namespace users_view {

/// GET "/user/login" and "/user/register": 302 to "/" for a signed-in user; otherwise the
/// sign-in page, which returns to the query's "back" when that is a path on this site
/// (anything else becomes "/").
void LoginView(http::Context& ctx);

/// The own profile form (any signed-in user).
void ManagerUserUpdateInfo(http::Context& ctx);

/// The user list, with the configured reset password in its note.
void ManagerView(http::Context& ctx);
/// The flags form of account "id" (text, passed on unchanged); not found when "id" is
/// absent or "-1".
void ManagerUserEditView(http::Context& ctx);
/// The new-user form.
void ManagerUserAddView(http::Context& ctx);

/// The group tree.
void ManagerGroup(http::Context& ctx);
/// The group form: a new group under "pid" (text, default "0") when "id" (integer,
/// default 0) is 0, otherwise group "id" for editing. No parameter check.
void UserGroupNew(http::Context& ctx);
/// The group members page.
void ManagerGroupUser(http::Context& ctx);
/// The add-member form of group "id"; not found unless "id" is an integer above 0.
void ManagerGroupUserAdd(http::Context& ctx);

/// The role list.
void ManagerRole(http::Context& ctx);
/// The role form: a new role when "id" is 0 (also absent or not an integer), otherwise
/// role "id"; not found when "id" is negative.
void ManagerRoleAdd(http::Context& ctx);
/// The role assignment list.
void ManagerUserGroupRole(http::Context& ctx);
/// The role assignment form, its three choice lists filled with every live role, user and
/// group (a list whose read fails stays empty); "id" as for ManagerRoleAdd.
void ManagerUserGroupRoleAdd(http::Context& ctx);

}  // namespace users_view
