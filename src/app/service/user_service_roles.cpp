// Roles and role assignments.
#include "app/model/dto/page_role_group_user.h"
#include "app/service/paging.h"
#include "app/service/saved_fields.h"
#include "app/service/user_service.h"

namespace user_service {

std::pair<model::PageDatas, model::DbResult> PageRolesList(std::int64_t page, std::int64_t limit) {
  model::PageDatas result;
  std::vector<model::Roles> roles;
  // ReadPage fills the total and the page; its result is returned as is, even when the rows are
  // empty.
  model::DbResult read = ReadPage(page, limit, result.Count, roles);
  boost::json::array rows;
  rows.reserve(roles.size());
  for (const auto& role : roles) rows.push_back(model::ToJson(role));
  // Unlike the user list, an empty page still sets an empty array here, so Datas reads [] and
  // never null.
  result.Datas = std::move(rows);
  return {std::move(result), std::move(read)};
}

model::DbResult SavaOrUpdateRole(const model::Roles& role) {
  model::Roles record = SavedFields(role);
  // ID 0 inserts a new role; any other ID goes to UpdateRecord, which reports rows 0 when no live
  // role has it.
  if (record.ID == 0) return model::Create(record);
  return model::UpdateRecord(record);
}

std::pair<model::Roles, model::DbResult> FindRoleById(std::int64_t id) {
  model::Roles role;
  model::DbResult result = model::Table<model::Roles>().Where("id = ?", id).First(role);
  return {std::move(role), std::move(result)};
}

model::DbResult SavaOrUpdateRoleGroupUser(const model::RoleGroupUser& assignment) {
  model::RoleGroupUser record = SavedFields(assignment);
  // Nothing here checks that the user, group and role IDs name stored rows, either on insert or on
  // update.
  if (record.ID == 0) return model::Create(record);
  return model::UpdateRecord(record);
}

std::pair<model::RoleGroupUser, model::DbResult> FindRoleGroupUserById(std::int64_t id) {
  model::RoleGroupUser assignment;
  model::DbResult result = model::Table<model::RoleGroupUser>().Where("id = ?", id).First(assignment);
  return {std::move(assignment), std::move(result)};
}

std::pair<model::PageDatas, model::DbResult> PageRoleGroupUsersList(std::int64_t page, std::int64_t limit) {
  model::PageDatas result;
  model::Table<model::RoleGroupUser>().Count(result.Count);  // a failed count only leaves the total 0
  // Left joins keep an assignment whose user, group or role is missing (its name reads as
  // empty); the joined rows count whether soft-deleted or not, since they keep their names.
  // SQLite reads a negative LIMIT as no bound, like the paging rule.
  std::vector<model::PageRoleGroupUser> assignments;
  // The paging rule is traced into the bound values: page 3 with limit 20 binds LIMIT 20 OFFSET
  // 40, and limit 0 binds LIMIT 0 and gives no rows. There is no ORDER BY, so the order is
  // whatever SQLite produces.
  model::DbResult read = model::Raw(
      "SELECT role_group_users.id, users.user_name, \"groups\".group_name, roles.role_name, roles.role_py_name, "
      "role_group_users.created_at, role_group_users.updated_at FROM role_group_users "
      "LEFT JOIN users ON users.id = role_group_users.user_id "
      "LEFT JOIN \"groups\" ON \"groups\".id = role_group_users.group_id "
      "LEFT JOIN roles ON roles.id = role_group_users.role_id "
      "WHERE role_group_users.deleted_at IS NULL LIMIT ? OFFSET ?",
      {model::SqlValue(limit), model::SqlValue(PageOffset(page, limit))}, assignments);
  boost::json::array rows;
  rows.reserve(assignments.size());
  // Each joined row becomes its JSON form, and a missing user, group or role appears as an empty
  // name.
  for (const auto& assignment : assignments) rows.push_back(model::ToJson(assignment));
  result.Datas = std::move(rows);
  return {std::move(result), std::move(read)};
}

model::DbResult DelRoleGroupUserByID(std::int64_t id) {
  // The header describes this as a soft delete of the live assignment; rows is 0 when no live
  // assignment has the ID.
  return model::Table<model::RoleGroupUser>().Where("id = ?", id).Delete();
}

std::pair<std::vector<model::Roles>, model::DbResult> ListAllRoles() {
  std::vector<model::Roles> roles;
  // Every live role is read in one query, ordered by ascending ID.
  model::DbResult result = model::Table<model::Roles>().Order("id").Find(roles);
  return {std::move(roles), std::move(result)};
}

}  // namespace user_service
