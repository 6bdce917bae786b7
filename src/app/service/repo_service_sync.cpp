// Writing a root's svnserve files from the database.
#include <malloc.h>

#include <cstdio>

#include "app/service/access_files.h"
#include "app/service/repo_service.h"

namespace repo_service {
namespace {

std::optional<std::string> ReadRenderWrite(std::uint64_t repo_id, std::string_view conf_dir, const SvnTools& tools,
                                           const AclSyncAuthor& by) {
  // A snapshot with a failed query would describe fewer rules than the database holds;
  // writing it could take rights away or leave them, so the old files stay instead.
  auto [snapshot, read] = ReadAclSnapshot(repo_id);
  if (!read.Ok()) return "reading the access rules failed: " + *read.error;
  auto [files, refused] = RenderAccessFiles(snapshot);
  if (!files) return refused;
  return WriteAccessFiles(conf_dir, *files, tools, [&] {
    // The pair is in place whatever happens here, so the sync stays a success; a missing
    // record only makes the drift check take these files for a change by hand.
    const model::DbResult recorded = RecordAclSync(repo_id, by, *files);
    if (!recorded.Ok()) {
      std::fprintf(stderr, "the sync of root %llu was not recorded: %s\n", static_cast<unsigned long long>(repo_id),
                   recorded.error->c_str());
    }
  });
}

}  // namespace

std::optional<std::string> SyncRepoAcl2Local(std::uint64_t repo_id, std::string_view conf_dir, const SvnTools& tools,
                                             const AclSyncAuthor& by) {
  std::optional<std::string> failure = ReadRenderWrite(repo_id, conf_dir, tools, by);
  // A large root's snapshot and texts take tens of megabytes for a moment; runs land on
  // different threads, whose freed memory malloc would otherwise keep, one heap each.
  malloc_trim(0);
  return failure;
}

}  // namespace repo_service
