// The group tree, group saves and memberships.
#include <unordered_map>
#include <unordered_set>

#include "app/service/paging.h"
#include "app/service/saved_fields.h"
#include "app/model/transaction.h"
#include "app/service/user_service.h"
#include "app/service/user_summary_row.h"

namespace user_service {
namespace {

// Every live group, read with one query and indexed by parent, so that a tree of any size
// costs one statement instead of one per group. The nodes become the tree's nodes.
struct GroupForest {
  model::GroupTree tree;                                                 // nodes in ascending ID
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> children;  // parent ID -> indexes, ascending ID
  std::vector<bool> placed;  // node already in the tree being built: a stored cycle ends here
};

std::optional<GroupForest> ReadForest() {
  GroupForest forest;
  std::vector<model::TreeGroup>& nodes = forest.tree.nodes;
  // Room for every group at once: megabytes of nodes grown step by step would be copied
  // each time into freshly mapped memory. The count is remembered while nothing changes.
  std::int64_t count = 0;
  if (model::Table<model::TreeGroup>().Count(count).Ok()) nodes.reserve(static_cast<std::size_t>(count));
  if (!model::Table<model::TreeGroup>().Order("id").Find(nodes).Ok()) return std::nullopt;
  for (std::size_t i = 0; i < nodes.size(); ++i) forest.children[nodes[i].ParentID].push_back(i);
  forest.tree.children.resize(nodes.size());
  forest.placed.assign(nodes.size(), false);
  return forest;
}

const std::vector<std::size_t>& ChildIndexes(const GroupForest& forest, std::uint64_t parent) {
  static const std::vector<std::size_t> kNone;
  auto it = forest.children.find(parent);
  return it == forest.children.end() ? kNone : it->second;
}

// Hangs under each root its whole subtree, with a stack of its own rather than recursion, so
// a chain of groups as deep as the table is long cannot exhaust the thread's stack. The roots
// are placed already; no group is placed twice. Children keep ascending ID order.
model::GroupTree Grow(GroupForest forest, std::vector<std::size_t> roots) {
  model::GroupTree& tree = forest.tree;
  std::vector<std::size_t> pending = roots;
  while (!pending.empty()) {
    const std::size_t index = pending.back();
    pending.pop_back();
    for (std::size_t child : ChildIndexes(forest, tree.nodes[index].Id)) {
      if (forest.placed[child]) continue;
      forest.placed[child] = true;
      tree.children[index].push_back(child);
      pending.push_back(child);
    }
    tree.nodes[index].IsParent = !tree.children[index].empty();
  }
  tree.roots = std::move(roots);
  return std::move(tree);
}

// Whether hanging group `id` under `new_parent` would make it its own ancestor, that is
// whether `id` is `new_parent` or lies on the chain of parents above it.
std::pair<bool, model::DbResult> WouldBeOwnAncestor(std::uint64_t id, std::uint64_t new_parent) {
  if (new_parent == id) return {true, {}};
  std::vector<model::Row> rows;
  model::DbResult read = model::RawRows(
      "SELECT id, group_pid FROM \"groups\" WHERE deleted_at IS NULL", {}, rows);
  if (!read.Ok()) return {false, read};
  std::unordered_map<std::uint64_t, std::uint64_t> parent_of;
  for (const auto& row : rows) {
    const std::int64_t* group = row.values[0].Int();
    const std::int64_t* parent = row.values[1].Int();
    if (group) parent_of[static_cast<std::uint64_t>(*group)] = parent ? static_cast<std::uint64_t>(*parent) : 0;
  }
  std::unordered_set<std::uint64_t> seen;  // a cycle already stored above new_parent ends the walk
  for (std::uint64_t at = new_parent; at != 0 && seen.insert(at).second;) {
    if (at == id) return {true, {}};
    auto up = parent_of.find(at);
    if (up == parent_of.end()) break;
    at = up->second;
  }
  return {false, {}};
}

}  // namespace

model::TreeGroupPage PageTreeGroupsList(std::int64_t page, std::int64_t limit) {
  model::TreeGroupPage result;
  result.PageNum = page;
  result.PageLimit = limit;
  std::optional<GroupForest> forest = ReadForest();
  if (!forest) return result;
  const std::vector<std::size_t>& tops = ChildIndexes(*forest, 0);
  result.Count = static_cast<std::int64_t>(tops.size());

  const std::int64_t total = result.Count;
  const std::int64_t first = std::min(PageOffset(page, limit), total);
  const std::int64_t last = limit < 0 ? total : first + std::min(limit, total - first);
  // Top-level groups are placed before any subtree is built, so none turns up twice.
  std::vector<std::size_t> roots(tops.begin() + first, tops.begin() + last);
  for (std::size_t root : roots) forest->placed[root] = true;
  result.Datas = Grow(std::move(*forest), std::move(roots));
  return result;
}

model::GroupTree GetChildrenGroups(std::uint64_t id) {
  std::optional<GroupForest> forest = ReadForest();
  if (!forest) return {};
  for (std::size_t i = 0; i < forest->tree.nodes.size(); ++i) {
    if (forest->tree.nodes[i].Id == id) forest->placed[i] = true;
  }
  std::vector<std::size_t> roots;
  for (std::size_t child : ChildIndexes(*forest, id)) {
    if (forest->placed[child]) continue;
    forest->placed[child] = true;
    roots.push_back(child);
  }
  return Grow(std::move(*forest), std::move(roots));
}

model::DbResult SavaOrUpdateGroup(const model::Groups& group) {
  model::Groups record = SavedFields(group);
  if (record.ID == 0) return model::Create(record);
  if (record.GroupPid == 0) return model::UpdateRecord(record);
  // The check and the move are one transaction: two concurrent moves could otherwise each
  // pass the check and close a cycle together.
  model::WriteTransaction transaction;
  if (!transaction.Ok()) return model::DbResult{0, transaction.Error()};
  auto [cycle, read] = WouldBeOwnAncestor(record.ID, record.GroupPid);
  if (!read.Ok()) return read;
  if (cycle) return model::DbResult{0, "a group cannot be its own ancestor"};
  model::DbResult moved = model::UpdateRecord(record);
  if (!moved.Ok()) return moved;
  model::DbResult committed = transaction.Commit();
  return committed.Ok() ? moved : committed;
}

std::pair<model::Groups, model::DbResult> FindGroupById(std::int64_t id) {
  model::Groups group;
  model::DbResult result = model::Table<model::Groups>().Where("id = ?", id).First(group);
  return {std::move(group), std::move(result)};
}

model::DbResult AddGroupUser(const model::UserGroup& membership) {
  // A membership without a user or a group (the page's "no user chosen") would be a row that
  // no member list ever shows and no access file uses: refuse it instead of storing it.
  if (membership.UserId == 0 || membership.GroupId == 0) return {0, "a membership needs a user and a group"};
  model::UserGroup record = SavedFields(membership);
  return model::Create(record);
}

std::pair<boost::json::array, model::DbResult> ListGroupUsers(std::int64_t group_id) {
  // The membership's own ID comes along so that the member row can name it for removal.
  std::vector<model::Row> rows;
  model::DbResult result = model::RawRows(
      "SELECT user_groups.id AS membership_id, users.* FROM user_groups "
      "JOIN users ON users.id = user_groups.user_id "
      "WHERE user_groups.group_id = ? AND user_groups.deleted_at IS NULL ORDER BY user_groups.id",
      {model::SqlValue(group_id)}, rows);
  boost::json::array members;
  if (!result.Ok()) return {std::move(members), std::move(result)};
  members.reserve(rows.size());
  for (const auto& row : rows) {
    model::Users user;
    if (auto error = model::ReadRow(row, user)) return {boost::json::array(), model::DbResult{0, *error}};
    const std::int64_t* membership = row.Get("membership_id")->Int();
    members.push_back(UserSummaryRow(membership ? static_cast<std::uint64_t>(*membership) : 0, user));
  }
  return {std::move(members), std::move(result)};
}

model::DbResult DelGroupUserByID(std::int64_t id) {
  return model::Table<model::UserGroup>().Where("id = ?", id).Delete();
}

std::pair<std::vector<model::Groups>, model::DbResult> ListAllGroups() {
  std::vector<model::Groups> groups;
  model::DbResult result = model::Table<model::Groups>().Order("id").Find(groups);
  return {std::move(groups), std::move(result)};
}

}  // namespace user_service
