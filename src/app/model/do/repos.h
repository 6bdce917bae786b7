#pragma once
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A Subversion repository root registered with the system. A plain value; not shared
/// between threads.
struct Repos : BaseRecord {
  std::string RepoName;
  std::string RepoSVNAddr;
  std::string RepoLinuxDir;
  std::string RepoConfDir;
  bool IsDelete = false;

  static constexpr std::string_view kTableName = "repos";
  static const FieldTable<Repos>& Fields();
};

}  // namespace model
