#pragma once
#include <cstdint>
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

}  // namespace model
