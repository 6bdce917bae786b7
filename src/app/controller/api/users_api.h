#pragma once
#include "http/context.h"

// JSON handlers of accounts, groups, memberships, roles and assignments. Each reads its
// query or JSON body, calls user_service and answers through the envelope functions.
// Stateless; safe from any thread.
namespace users_api {

// Sign-in, sign-out, own profile (no guard).
void LoginController(http::Context& ctx);
void LogoutController(http::Context& ctx);
void GetCurrentLoginInfo(http::Context& ctx);
void UpdateCurrentLoginUser(http::Context& ctx);

// Accounts (administrators).
void ListPageUsers(http::Context& ctx);
void FindUserByID(http::Context& ctx);
void UpdateUserById(http::Context& ctx);
void ResetUserPassword(http::Context& ctx);
void ListAllUsers(http::Context& ctx);
void AddUser(http::Context& ctx);

// Group tree and membership (administrators).
void ListTreePageGroup(http::Context& ctx);
void ListTreeGroup(http::Context& ctx);
void AddGroup(http::Context& ctx);
void FindGroupById(http::Context& ctx);
void AddGroupUser(http::Context& ctx);
void ListGroupUsers(http::Context& ctx);
void DelGroupUser(http::Context& ctx);

// Roles and assignments (administrators).
void ListPageRoles(http::Context& ctx);
void AddRole(http::Context& ctx);
void FindRoleById(http::Context& ctx);
void AddUserGroupRole(http::Context& ctx);
void FindUserGroupRoleById(http::Context& ctx);
void ListPageRoleGroupUsers(http::Context& ctx);
void DelRoleGroupUser(http::Context& ctx);

}  // namespace users_api
