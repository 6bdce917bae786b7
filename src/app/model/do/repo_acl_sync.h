#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// One successful write of a root's access files: the root, who wrote them (CreatedAt is
/// when), the authz text written and the SHA-256 of the passwd written, in hexadecimal. The
/// passwd itself is never kept: it holds every account's password. Rows are only added,
/// never changed, so a root's rows are its sync history. A plain value; not shared between
/// threads.
struct RepoAclSync : BaseRecord {
  std::uint64_t RepoId = 0;
  std::uint64_t UserId = 0;
  std::string UserName;
  std::string Authz;
  std::string PasswdSha256;

  static constexpr std::string_view kTableName = "repo_acl_syncs";
  static const FieldTable<RepoAclSync>& Fields();
};

}  // namespace model
