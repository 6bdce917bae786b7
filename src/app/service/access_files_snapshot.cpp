// Reading what the access files of one root are made from.
#include <string>
#include <vector>

#include "app/model/record_sql.h"
#include "app/model/transaction.h"
#include "app/service/access_files.h"

namespace repo_service {
namespace {

// Absent joins and NULL cells read as "", as the files write them. Cells are read by
// position: each query below names its columns in the order its row struct holds them.
std::string Text(const model::Row& row, std::size_t column) {
  const std::string* text = row.values[column].Text();
  return text ? *text : std::string();
}

// Runs one query of the snapshot and appends each row to `out`, built by `make`. Keeps
// the first failure of the run in `total`, and runs nothing once one query has failed:
// an incomplete snapshot is never rendered, so the rest would be read in vain.
template <class Item, class Make>
void Collect(std::string_view sql, const std::vector<model::SqlValue>& values, std::vector<Item>& out, Make make,
             model::DbResult& total) {
  if (!total.Ok()) return;
  const model::DbResult result = model::Execute(sql, values, [&](const model::Row& row) -> std::optional<std::string> {
    out.push_back(make(row));
    return std::nullopt;
  });
  if (!result.Ok()) total.error = result.error;
  total.rows += result.rows;
}

// Each query drops exact duplicate rows and nothing more; no order is asked for, so rows
// come as the engine yields them. A rule with role 0 names no role, so it is never paired
// with assignments that name none either. A soft-deleted user is no longer anyone's
// account: the optional user join of the role rules leaves it out (the row then only
// keeps its group). Groups are never deleted, so their mark is not tested.
constexpr std::string_view kMembers =
    "SELECT DISTINCT g.group_py_name, u.user_name FROM user_groups ug "
    "JOIN users u ON u.id = ug.user_id JOIN \"groups\" g ON g.id = ug.group_id "
    "WHERE ug.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kRootUserRules =
    "SELECT DISTINCT u.user_name, r.acl_name FROM repo_users r JOIN users u ON u.id = r.user_id "
    "WHERE r.repo_id = ? AND r.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kRootRoleRules =
    "SELECT DISTINCT r.acl_name, IFNULL(u.user_name, ''), IFNULL(g.group_py_name, '') FROM repo_users r "
    "JOIN role_group_users a ON a.role_id = r.role_id "
    "LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL "
    "LEFT JOIN \"groups\" g ON g.id = a.group_id "
    "WHERE r.repo_id = ? AND r.role_id <> 0 AND r.deleted_at IS NULL AND a.deleted_at IS NULL";

constexpr std::string_view kProjectUserRules =
    "SELECT DISTINCT pu.proj_path, p.proj_name, pu.acl_name, u.user_name FROM project_users pu "
    "JOIN repo_projects p ON p.id = pu.proj_id JOIN users u ON u.id = pu.user_id "
    "WHERE p.repo_id = ? AND pu.deleted_at IS NULL AND p.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kProjectRoleRules =
    "SELECT DISTINCT pu.proj_path, p.proj_name, pu.acl_name, IFNULL(u.user_name, ''), "
    "IFNULL(g.group_py_name, '') FROM project_users pu "
    "JOIN repo_projects p ON p.id = pu.proj_id "
    "JOIN role_group_users a ON a.role_id = pu.role_id "
    "LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL "
    "LEFT JOIN \"groups\" g ON g.id = a.group_id "
    "WHERE p.repo_id = ? AND pu.role_id <> 0 AND pu.deleted_at IS NULL AND p.deleted_at IS NULL "
    "AND a.deleted_at IS NULL";

constexpr std::string_view kAccounts = "SELECT user_name, password FROM users WHERE deleted_at IS NULL ORDER BY id";

}  // namespace

std::pair<AclSnapshot, model::DbResult> ReadAclSnapshot(std::uint64_t repo_id) {
  AclSnapshot s;
  model::DbResult total;
  model::ReadTransaction transaction;
  if (!transaction.Ok()) return {std::move(s), model::DbResult{0, transaction.Error()}};

  const std::vector<model::SqlValue> root{model::SqlValue(repo_id)};
  Collect(
      kMembers, {}, s.members,
      [](const model::Row& r) {
        return AclSnapshot::Member{Text(r, 0), Text(r, 1)};
      },
      total);
  Collect(
      kRootUserRules, root, s.root_user_rules,
      [](const model::Row& r) {
        return AclSnapshot::RootUserRule{Text(r, 0), Text(r, 1)};
      },
      total);
  Collect(
      kRootRoleRules, root, s.root_role_rules,
      [](const model::Row& r) {
        return AclSnapshot::RootRoleRule{Text(r, 0), Text(r, 1), Text(r, 2)};
      },
      total);
  Collect(
      kProjectUserRules, root, s.project_user_rules,
      [](const model::Row& r) {
        return AclSnapshot::ProjectUserRule{Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3)};
      },
      total);
  Collect(
      kProjectRoleRules, root, s.project_role_rules,
      [](const model::Row& r) {
        return AclSnapshot::ProjectRoleRule{Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3), Text(r, 4)};
      },
      total);
  Collect(
      kAccounts, {}, s.accounts,
      [](const model::Row& r) {
        return AclSnapshot::Account{Text(r, 0), Text(r, 1)};
      },
      total);
  return {std::move(s), std::move(total)};
}

}  // namespace repo_service
