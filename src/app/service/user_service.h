#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>

#include "app/model/do/groups.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/roles.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/dto/page_datas.h"
#include "app/model/dto/tree_group.h"
#include "app/model/record_layer.h"
#include "app/model/vo/update_user_is_info.h"

// Operations on accounts, groups, memberships, roles and assignments. They hold the rules;
// handlers only parse and answer. Every operation sees live rows only, reports what the
// database did as a model::DbResult, and throws global::DatabaseNotOpen without a database.
// A save refused by a rule of its own (an unsafe name, a group cycle) changes nothing and
// reports rows 0 with an error. Stateless; safe from any thread.
//
// Paging, shared by the paged lists: at most `limit` rows (0 gives none, a negative limit
// sets no bound), skipping (page - 1) * limit rows (nothing when that is 0 or negative, so
// page 1, 0 or less is the first page).
namespace user_service {

// --- Accounts -----------------------------------------------------------------------------

/// The live account whose user name equals `user_name` byte for byte.
std::pair<model::Users, model::DbResult> FindUserByUserName(std::string_view user_name);

/// Writes the non-empty ones of password, nickname, avatar, mail and real name (and the update
/// time) to the live account with `user.ID`. A new password also ends every session of the
/// account (EndAllSessions), in the same transaction. rows: 0 or 1.
model::DbResult UpdateUserByID(const model::Users& user);

/// One page of accounts in ascending ID order. Count: all accounts. Datas: the page's user
/// summary rows (see UserSummaryRow), or JSON null when the page is empty. The error is that
/// of the page query; a failed count leaves Count 0.
std::pair<model::PageDatas, model::DbResult> PageUsesList(std::int64_t page, std::int64_t limit);

/// The account with that ID; error "record not found" when there is none.
std::pair<model::Users, model::DbResult> FindUserByUserID(std::int64_t id);

/// Sets is_admin, is_auth and is_delete of account `form.ID` to the form's values, in that
/// order, one single-column statement each (the update time stays), in one transaction: a
/// failed statement leaves all three as they were. rows: those of the last statement.
model::DbResult UpdateUserIsById(const model::UpdateUserIsInfo& form);

/// Sets the password column of account `id` (the update time stays) and ends every session of
/// the account (EndAllSessions), in one transaction. rows: 0 or 1.
model::DbResult UpdateUserPasswordById(std::string_view password, std::uint64_t id);

/// Every live account, ascending ID, passwords included (callers that answer must blank them).
std::pair<std::vector<model::Users>, model::DbResult> ListAllUsers();

/// The same accounts in the same order, each handed to `each` as it is read and then
/// dropped, so that tens of thousands of them never sit in memory together (the whole list
/// written straight into an answer). A row that cannot be read stops the reading with its
/// error.
model::DbResult ForEachUser(const std::function<void(model::Users&)>& each);

/// ID 0: inserts the account with every field given. Otherwise writes its non-empty,
/// non-zero, true fields and the update time to the account with that ID (so it never clears
/// anything); a password given ends every session of the account (EndAllSessions). Refused: an empty user name on insert, a user name that svnserve cannot take
/// (model::Users::Refuse), a password holding CR, LF or NUL. rows: 0 or 1.
model::DbResult SavaOrUpdateUser(const model::Users& user);

// --- Sessions -------------------------------------------------------------------------------

/// An account as the session layer checks a request against it: the live record as it is now
/// (password and session epoch included) and the ids of its sessions that were signed out.
/// Immutable once read; handed out as shared_ptr<const>, so safe to read from any thread.
struct SessionAccount {
  model::Users user;
  std::vector<std::string> ended_sessions;  // sorted

  bool IsEnded(std::string_view session_id) const;
};

/// Signed-out sessions kept per account; one more ends every session of the account instead
/// (EndAllSessions), so that signing in and out in a loop cannot grow the table without end.
inline constexpr std::int64_t kMaxEndedSessionsPerAccount = 64;

/// The live account with that ID with its signed-out sessions, or nullptr when there is none
/// (or it could not be read). Every request of a signed-in user asks, so the answer is kept
/// in the calling thread's cache while the database is unchanged (model::UnchangedCache): a
/// write through this process or a commit by another one is seen by the next request.
std::shared_ptr<const SessionAccount> FindSessionAccount(std::uint64_t id);

/// Records session `session_id` of account `user_id` as signed out for `lifetime_seconds`
/// (the longest a cookie carrying it is accepted), forgets the records whose time has passed,
/// and when the account then has more than kMaxEndedSessionsPerAccount of them, ends all its
/// sessions instead. One transaction. rows: 1.
model::DbResult EndSession(std::uint64_t user_id, std::string_view session_id, std::int64_t lifetime_seconds);

/// Moves the session epoch of account `id`, which ends every session signed in before, and
/// forgets its signed-out sessions (the epoch covers them). Two statements: call it inside a
/// model::WriteTransaction. rows: 0 or 1.
model::DbResult EndAllSessions(std::uint64_t id);

// --- Group tree and membership -----------------------------------------------------------

/// One page of top-level groups (group_pid 0, ascending ID), each with its whole subtree.
/// Count: the number of top-level groups; PageNum, PageLimit: the arguments. Datas: the page's
/// subtrees (no roots when none), or none with Count 0 when the groups could not be read.
/// Children stand in ascending ID order at every depth; a group whose parent is not a stored
/// group is in no tree; a group already placed is never placed again, so a stored cycle cannot
/// make the read run without end. Reads every live group with one query and builds without
/// recursion, whatever the depth.
model::TreeGroupPage PageTreeGroupsList(std::int64_t page, std::int64_t limit);

/// The children of group `id` as the roots of a tree, each with its whole subtree, built as
/// above (no roots when none or when the groups could not be read).
model::GroupTree GetChildrenGroups(std::uint64_t id);

/// ID 0: inserts the group with every field given. Otherwise writes its non-empty, non-zero
/// fields and the update time to the group with that ID, so group_pid 0 keeps the parent.
/// Refused: a group_py_name that svnserve cannot take (when one is given), and a move under
/// the group itself or under one of its descendants. rows: 0 or 1.
model::DbResult SavaOrUpdateGroup(const model::Groups& group);

/// The group with that ID; error "record not found" when there is none.
std::pair<model::Groups, model::DbResult> FindGroupById(std::int64_t id);

/// Inserts the membership as given (a non-zero ID becomes the row's ID); nothing checks that
/// the user or the group exists or that the membership is new. rows: 0 or 1.
model::DbResult AddGroupUser(const model::UserGroup& membership);

/// One member row per live membership of group `group_id` (the user's summary row with the
/// membership's ID under "ID", so a removal names exactly that membership), in the order the
/// memberships were made. A user with two memberships is listed twice.
std::pair<boost::json::array, model::DbResult> ListGroupUsers(std::int64_t group_id);

/// Soft-deletes the live membership with that ID. rows: 0 or 1.
model::DbResult DelGroupUserByID(std::int64_t id);

/// Every live group, ascending ID.
std::pair<std::vector<model::Groups>, model::DbResult> ListAllGroups();

// --- Roles and assignments ---------------------------------------------------------------

/// One page of roles in ascending ID order. Count: all roles. Datas: the role records ([]
/// when the page is empty). The error is that of the page query.
std::pair<model::PageDatas, model::DbResult> PageRolesList(std::int64_t page, std::int64_t limit);

/// ID 0: inserts the role as given; otherwise writes its non-empty fields and the update time
/// to the role with that ID. rows: 0 or 1.
model::DbResult SavaOrUpdateRole(const model::Roles& role);

/// The role with that ID; error "record not found" when there is none.
std::pair<model::Roles, model::DbResult> FindRoleById(std::int64_t id);

/// ID 0: inserts the assignment as given (any of its IDs may be 0; nothing checks that they
/// name stored rows). Otherwise writes its non-zero IDs and the update time to the assignment
/// with that ID. rows: 0 or 1.
model::DbResult SavaOrUpdateRoleGroupUser(const model::RoleGroupUser& assignment);

/// The assignment with that ID; error "record not found" when there is none.
std::pair<model::RoleGroupUser, model::DbResult> FindRoleGroupUserById(std::int64_t id);

/// One page of live assignments with the names of their user, group and role (empty when the
/// named row is missing; soft-deleted ones still give their names). Count: all live
/// assignments. Datas: the rows as model::PageRoleGroupUser JSON ([] when the page is empty),
/// in the database's order. The error is that of the page query.
std::pair<model::PageDatas, model::DbResult> PageRoleGroupUsersList(std::int64_t page, std::int64_t limit);

/// Soft-deletes the live assignment with that ID. rows: 0 or 1.
model::DbResult DelRoleGroupUserByID(std::int64_t id);

/// Every live role, ascending ID.
std::pair<std::vector<model::Roles>, model::DbResult> ListAllRoles();

}  // namespace user_service
