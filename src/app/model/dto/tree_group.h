#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/model/do/groups.h"

namespace model {

/// A group with its sub-groups, for the tree displays. It holds a whole `Groups` record
/// and then the tree fields. Read from rows of `groups`, the columns id, group_pid,
/// group_name and group_avatar fill `Id`, `ParentID`, `Name` and `Icon`, and the contained
/// record's `ID`, `GroupPid`, `GroupName` and `GroupAvatar` stay zero. Only read from the
/// database (never inserted or updated). A plain value; not shared between threads.
struct TreeGroup : Groups {
  std::vector<TreeGroup> Children;
  bool IsParent = false;
  std::uint64_t ParentID = 0;
  std::uint64_t Id = 0;
  std::string Name;
  std::string Icon;

  // Reads only: the record layer refuses to insert or update through this type.
  static constexpr bool kReadOnly = true;
  static const FieldTable<TreeGroup>& Fields();
};

/// Group subtrees kept flat: each group once, with its children as indexes into `nodes`, so
/// that a tree of any depth (a chain of 100,000 groups) is built, written and dropped
/// without recursion. `roots` are the subtrees' top nodes in order; `nodes` may also hold
/// groups that no root reaches, which belong to no subtree. The nodes' own `Children` stay
/// empty; `IsParent` is set. A plain value; not shared between threads.
struct GroupTree {
  std::vector<TreeGroup> nodes;
  std::vector<std::vector<std::size_t>> children;  // children[i]: nodes[i]'s children, ascending ID
  std::vector<std::size_t> roots;
};

/// One page of the group tree: `Count` top-level groups in all, the page's subtrees under
/// `Datas` (none when the read failed), and the page asked for. A plain value.
struct TreeGroupPage {
  std::int64_t Count = 0;
  std::optional<GroupTree> Datas;
  std::int64_t PageNum = 0;
  std::int64_t PageLimit = 0;
};

/// Appends the JSON array of `tree`'s root nodes to `out`: each node in its JSON form with
/// "children" holding its child nodes the same way ([] for a leaf). Walks with a stack of
/// its own, so no depth can exhaust the thread's stack.
void AppendJson(std::string& out, const GroupTree& tree);

}  // namespace model
