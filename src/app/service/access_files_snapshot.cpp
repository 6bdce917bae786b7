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

std::uint64_t Root(const model::Row& row, std::size_t column) {
  const std::int64_t* id = row.values[column].Int();
  return id ? static_cast<std::uint64_t>(*id) : 0;
}

// A hash of a row's cells, for finding rows read before.
std::size_t RowHash(const model::Row& row) {
  std::size_t hash = row.values.size();
  for (const model::SqlValue& cell : row.values) {
    std::size_t one = 0;
    if (const std::string* text = cell.Text()) one = std::hash<std::string_view>()(*text);
    else if (const std::int64_t* number = cell.Int()) one = std::hash<std::int64_t>()(*number);
    hash ^= one + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  }
  return hash;
}

// The rows of one query read so far, by hash, for dropping a row read before: open
// addressing over positions in the output, with the hash kept beside each so that most
// misses compare no strings. One allocation per doubling instead of one node per row,
// which for a root of 50,000 rules took as long as reading the rows.
class SeenRows {
 public:
  // Whether a row of `hash` equal (`same(position)`) to one kept is there; if not, records
  // `position` as the row of that hash.
  template <class Same>
  bool SeenOrAdd(std::size_t hash, std::size_t position, Same same) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t at = Home(hash);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.position == kEmpty) {
        slot = {hash, position};
        ++used_;
        return false;
      }
      if (slot.hash == hash && same(slot.position)) return true;
    }
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = kEmpty;
  };
  // The first slot to try: the hash's bits mixed, since the last cell of a rule row (its
  // root) is the same number in every row.
  std::size_t Home(std::size_t hash) const {
    return ((hash ^ (hash >> 31)) * 0x9e3779b97f4a7c15ULL >> 20) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      std::size_t at = Home(slot.hash);
      while (slots_[at].position != kEmpty) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Runs one query of the snapshot and appends each row to `out`, built by `make`; with
// `distinct`, a row that reads the same as one read before is dropped. Keeps the first
// failure of the run in `total`, and runs nothing once one query has failed: an incomplete
// snapshot is never rendered, so the rest would be read in vain.
//
// Duplicates are dropped here rather than by SELECT DISTINCT: the engine keeps the rows it
// has seen in a temporary b-tree, which for a root of 50,000 rules costs about twice as
// much as reading the rows. Rows still come in the engine's order, first occurrences kept,
// as DISTINCT gives them. (Rows that differ only as NULL and "" are one row here; they
// would write the same line twice.)
template <class Item, class Make>
void Collect(std::string_view sql, const std::vector<model::SqlValue>& values, std::vector<Item>& out, Make make,
             model::DbResult& total, bool distinct = true) {
  if (!total.Ok()) return;
  SeenRows seen;
  const std::size_t before = out.size();
  const model::DbResult result = model::Execute(sql, values, [&](const model::Row& row) -> std::optional<std::string> {
    Item item = make(row);
    if (distinct && seen.SeenOrAdd(RowHash(row), out.size(), [&](std::size_t at) { return out[at] == item; })) {
      return std::nullopt;
    }
    out.push_back(std::move(item));
    return std::nullopt;
  });
  if (!result.Ok()) total.error = result.error;
  total.rows += static_cast<std::int64_t>(out.size() - before);
}

// Each query keeps its first row of each set of exact duplicates and nothing more (see
// Collect); no order is asked for, so rows come as the engine yields them. A rule with
// role 0 names no role, so it is never paired with assignments that name none either. A
// soft-deleted user is no longer anyone's account: the optional user join of the role rules
// leaves it out (the row then only keeps its group). Groups are never deleted, so their
// mark is not tested. Every rule query ends its columns with the rule's root, and is
// narrowed to one root by kRootIs or kProjectRootIs (the engine sees the same query).
// "+" before the table the user-rule and membership queries start from keeps the engine from
// walking its deleted_at index, which nearly every row matches, and looking each row up
// again: it reads the table itself, in the same (row ID) order. The role-rule queries keep
// the index: without it the engine may start from the assignments and scan the rules once
// for each, which is slower by far with many roots and yields the rows in another order.
constexpr std::string_view kMembers =
    "SELECT g.group_py_name, u.user_name FROM user_groups ug "
    "JOIN users u ON u.id = ug.user_id JOIN \"groups\" g ON g.id = ug.group_id "
    "WHERE +ug.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kRootUserRules =
    "SELECT u.user_name, r.acl_name, r.repo_id FROM repo_users r JOIN users u ON u.id = r.user_id "
    "WHERE +r.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kRootRoleRules =
    "SELECT r.acl_name, IFNULL(u.user_name, ''), IFNULL(g.group_py_name, ''), r.repo_id FROM repo_users r "
    "JOIN role_group_users a ON a.role_id = r.role_id "
    "LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL "
    "LEFT JOIN \"groups\" g ON g.id = a.group_id "
    "WHERE r.role_id <> 0 AND r.deleted_at IS NULL AND a.deleted_at IS NULL";

constexpr std::string_view kProjectUserRules =
    "SELECT pu.proj_path, p.proj_name, pu.acl_name, u.user_name, p.repo_id FROM project_users pu "
    "JOIN repo_projects p ON p.id = pu.proj_id JOIN users u ON u.id = pu.user_id "
    "WHERE +pu.deleted_at IS NULL AND p.deleted_at IS NULL AND u.deleted_at IS NULL";

constexpr std::string_view kProjectRoleRules =
    "SELECT pu.proj_path, p.proj_name, pu.acl_name, IFNULL(u.user_name, ''), "
    "IFNULL(g.group_py_name, ''), p.repo_id FROM project_users pu "
    "JOIN repo_projects p ON p.id = pu.proj_id "
    "JOIN role_group_users a ON a.role_id = pu.role_id "
    "LEFT JOIN users u ON u.id = a.user_id AND u.deleted_at IS NULL "
    "LEFT JOIN \"groups\" g ON g.id = a.group_id "
    "WHERE pu.role_id <> 0 AND pu.deleted_at IS NULL AND p.deleted_at IS NULL AND a.deleted_at IS NULL";

constexpr std::string_view kRootIs = " AND r.repo_id = ?";
constexpr std::string_view kProjectRootIs = " AND p.repo_id = ?";

constexpr std::string_view kAccounts = "SELECT user_name, password FROM users WHERE +deleted_at IS NULL ORDER BY id";

// What narrows the queries above to a scope: each is appended to its query's WHERE clause,
// and its values follow the query's own. A rule row concerns an account when it names the
// account itself or a group (by its short name, as the file does) that the account is in.
// The role rules are first narrowed to the roles that such an assignment holds, which the
// engine checks before it pairs a rule with every assignment of its role; the row itself
// is then checked, since the same role may reach others through other assignments.
constexpr std::string_view kUserIs = " AND u.user_name = ?";
#define TARN_GROUPS_OF_USER                                                                      \
  "SELECT g2.group_py_name FROM user_groups ug2 JOIN users u2 ON u2.id = ug2.user_id "           \
  "JOIN \"groups\" g2 ON g2.id = ug2.group_id WHERE ug2.deleted_at IS NULL AND u2.deleted_at IS NULL " \
  "AND u2.user_name = ?"
#define TARN_ROLE_RULE_CONCERNS_USER(rule)                                                          \
  " AND " rule ".role_id IN (SELECT a3.role_id FROM role_group_users a3 "                          \
  "LEFT JOIN users u3 ON u3.id = a3.user_id AND u3.deleted_at IS NULL "                             \
  "LEFT JOIN \"groups\" g3 ON g3.id = a3.group_id WHERE a3.deleted_at IS NULL "                    \
  "AND (u3.user_name = ? OR g3.group_py_name IN (" TARN_GROUPS_OF_USER "))) "                      \
  "AND (u.user_name = ? OR g.group_py_name IN (" TARN_GROUPS_OF_USER "))"
constexpr std::string_view kRootRoleRuleConcernsUser = TARN_ROLE_RULE_CONCERNS_USER("r");
constexpr std::string_view kProjectRoleRuleConcernsUser = TARN_ROLE_RULE_CONCERNS_USER("pu");
#undef TARN_ROLE_RULE_CONCERNS_USER
#undef TARN_GROUPS_OF_USER
constexpr std::string_view kProjectIs = " AND p.id = ?";

/// One query of the snapshot with the conditions of the scope added.
struct ScopedQuery {
  std::string sql;
  std::vector<model::SqlValue> values;

  ScopedQuery(std::string_view base, std::vector<model::SqlValue> base_values)
      : sql(base), values(std::move(base_values)) {}
  ScopedQuery& If(bool when, std::string_view condition, const std::vector<model::SqlValue>& more) {
    if (!when) return *this;
    sql += condition;
    values.insert(values.end(), more.begin(), more.end());
    return *this;
  }
};

}  // namespace

std::pair<AclSnapshot, model::DbResult> ReadAclSnapshot(std::uint64_t repo_id, const AclScope& scope) {
  AclSnapshot s;
  model::DbResult total;
  model::ReadTransaction transaction;
  if (!transaction.Ok()) return {std::move(s), model::DbResult{0, transaction.Error()}};

  const bool one_user = scope.user_name.has_value();
  const model::SqlValue user(scope.user_name.value_or(""));
  const bool one_project = scope.project_id != 0;
  const model::SqlValue project(scope.project_id);
  auto rules = [&](std::string_view base, std::string_view user_condition, bool project_rules) {
    ScopedQuery query(base, {});
    query.If(!scope.every_root, project_rules ? kProjectRootIs : kRootIs, {model::SqlValue(repo_id)});
    // A role rule's condition names the account four times: twice itself, twice the account
    // whose groups count.
    query.If(one_user, user_condition,
             std::vector<model::SqlValue>(user_condition == kUserIs ? 1 : 4, user));
    query.If(project_rules && one_project, kProjectIs, {project});
    return query;
  };
  const ScopedQuery members = ScopedQuery(kMembers, {}).If(one_user, kUserIs, {user});
  const ScopedQuery root_users = rules(kRootUserRules, kUserIs, false);
  const ScopedQuery root_roles = rules(kRootRoleRules, kRootRoleRuleConcernsUser, false);
  const ScopedQuery project_users = rules(kProjectUserRules, kUserIs, true);
  const ScopedQuery project_roles = rules(kProjectRoleRules, kProjectRoleRuleConcernsUser, true);

  if (scope.members) {
    Collect(
        members.sql, members.values, s.members,
        [](const model::Row& r) {
          return AclSnapshot::Member{Text(r, 0), Text(r, 1)};
        },
        total);
  }
  if (scope.rules) {
    Collect(
        root_users.sql, root_users.values, s.root_user_rules,
        [](const model::Row& r) {
          return AclSnapshot::RootUserRule{Text(r, 0), Text(r, 1), Root(r, 2)};
        },
        total);
    Collect(
        root_roles.sql, root_roles.values, s.root_role_rules,
        [](const model::Row& r) {
          return AclSnapshot::RootRoleRule{Text(r, 0), Text(r, 1), Text(r, 2), Root(r, 3)};
        },
        total);
    Collect(
        project_users.sql, project_users.values, s.project_user_rules,
        [](const model::Row& r) {
          return AclSnapshot::ProjectUserRule{Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3), Root(r, 4)};
        },
        total);
    Collect(
        project_roles.sql, project_roles.values, s.project_role_rules,
        [](const model::Row& r) {
          return AclSnapshot::ProjectRoleRule{Text(r, 0), Text(r, 1), Text(r, 2), Text(r, 3), Text(r, 4), Root(r, 5)};
        },
        total);
  }
  if (scope.accounts) {
    Collect(
        kAccounts, {}, s.accounts,
        [](const model::Row& r) {
          return AclSnapshot::Account{Text(r, 0), Text(r, 1)};
        },
        total, false);
  }
  return {std::move(s), std::move(total)};
}

}  // namespace repo_service
