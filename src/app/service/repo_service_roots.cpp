// Repository roots and the discovery of the repositories already in a root's directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/model/transaction.h"
#include "app/service/repo_service.h"
#include "app/service/saved_fields.h"
#include "base/trim.h"

namespace repo_service {

// Timestamps from the request are cleared first; an ID of zero inserts a new row, and any other ID
// updates that row.
model::DbResult SavaOrUpateRepos(const model::Repos& repo) {
  model::Repos record = user_service::SavedFields(repo);
  if (record.ID == 0) return model::Create(record);
  return model::UpdateRecord(record);
}

std::pair<std::vector<model::Repos>, model::DbResult> ListAllRepos() {
  std::vector<model::Repos> repos;
  model::DbResult result = model::Table<model::Repos>().Order("id").Find(repos);
  return {std::move(repos), std::move(result)};
}

std::pair<model::Repos, model::DbResult> FindRepoById(std::uint64_t id) {
  model::Repos repo;
  model::DbResult result = model::Table<model::Repos>().Where("id = ?", id).First(repo);
  return {std::move(repo), std::move(result)};
}

// Lists the subdirectory names of the trimmed path, except ".", ".." and "conf". An entry that
// cannot be examined is skipped, but a failure to open or read the directory returns no names and
// an error text.
std::pair<std::vector<std::string>, std::optional<std::string>> ListLinuxDirNotConf(std::string_view dir) {
  const std::string path(base::TrimSpace(dir));
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(path.c_str()), ::closedir);
  if (!listing) return {{}, "open " + path + ": " + std::strerror(errno)};
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so only errno can tell the two apart,
  // and it must be zero before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name == "conf") continue;
    // lstat, not stat: a symbolic link is not followed, so it is never taken for a repository.
    struct stat info {};
    if (::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) names.emplace_back(name);
    // A failed fstatat sets errno; clearing it here keeps that failure from being read as a
    // readdir error when the loop ends.
    errno = 0;
  }
  if (errno != 0) return {{}, "read " + path + ": " + std::strerror(errno)};
  std::sort(names.begin(), names.end());  // byte order
  return {std::move(names), std::nullopt};
}

// Matches the exact stored name within one root. The result tells "no such project" (NotFound)
// apart from a failed query, and the caller below relies on that difference.
std::pair<model::RepoProject, model::DbResult> FinfRepoProjectByProjName(std::uint64_t repo_id, std::string_view name) {
  model::RepoProject project;
  model::DbResult result =
      model::Table<model::RepoProject>().Where("repo_id = ? AND proj_name = ?", repo_id, name).First(project);
  return {std::move(project), std::move(result)};
}

// For each name, an existing project gets its address rewritten and a missing one is created. Any
// other lookup error counts as a failure for that name. For example, with names {a, b}, where a
// exists and b's lookup fails, the result is 1.
std::pair<std::int64_t, std::optional<std::string>> SaveOrUpdateReosProject(std::uint64_t repo_id,
                                                                           const std::vector<std::string>& names) {
  auto [repo, found] = FindRepoById(repo_id);
  if (!found.Ok()) return {0, found.error};
  // One transaction for the whole directory: a root with hundreds of repositories is
  // registered in one commit, and a failed name still leaves the others saved.
  model::WriteTransaction transaction;
  // Nothing is written when the transaction cannot be opened.
  if (!transaction.Ok()) return {0, transaction.Error()};
  std::int64_t saved = 0;
  for (const std::string& name : names) {
    const std::string address = repo.RepoSVNAddr + "/" + name;
    auto [project, lookup] = FinfRepoProjectByProjName(repo_id, name);
    model::DbResult result;
    if (lookup.Ok()) {
      result = model::Table<model::RepoProject>().Where("id = ?", project.ID).UpdateColumn("proj_svn_addr", address);
    } else if (lookup.NotFound()) {
      model::RepoProject found_on_disk;
      found_on_disk.RepoId = repo_id;
      found_on_disk.ProjName = name;
      found_on_disk.ProjSvnAddr = address;
      result = model::Create(found_on_disk);
    } else {
      result = lookup;
    }
    // Only successes are counted, and one failure does not stop the loop.
    if (result.Ok()) ++saved;
  }
  model::DbResult committed = transaction.Commit();
  // A failed commit returns 0 even when rows were counted, because none of them were kept.
  if (!committed.Ok()) return {0, committed.error};
  return {saved, std::nullopt};
}

}  // namespace repo_service
