#pragma once
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A group of the group tree; `GroupPid` is the parent's ID, 0 at the top.
/// A plain value; not shared between threads.
struct Groups : BaseRecord {
  std::uint64_t GroupPid = 0;
  std::string GroupAvatar;
  std::string GroupName;
  std::string GroupPyName;
  std::string GroupDesc;

  static constexpr std::string_view kTableName = "groups";
  static const FieldTable<Groups>& Fields();
  /// The short name is the group's name in authz: one svnserve would misread is refused.
  static std::optional<std::string> Refuse(const Groups& values);
};

}  // namespace model
