/*
 * Lays out a served root on disk once and registers it as a repository root when the database
 * holds none. LayOutRoot creates the root directory, then claims conf/ with an exclusive mkdir.
 * Only the call that creates conf/ writes svnserve.conf, authz and passwd through CreateFile, and
 * it removes conf/ again if any of the three fails. RegisterRootWhenNone lists the stored roots
 * first and stores a new one only when that list is empty.
 */
#include "app/hosting/default_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/service/repo_service.h"
#include "base/child_common.h"

namespace hosting {
namespace {

std::string Failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + base::ErrorText(error);
}

/// Creates `path` (which must not exist) holding `text`, mode 0600, flushed to disk.
std::optional<std::string> CreateFile(const std::string& path, std::string_view text) {
  // O_EXCL makes the open fail when `path` already exists, so an existing file is never truncated
  // or overwritten.
  base::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.open()) return Failure("create", path, errno);
  // write may accept only part of the text, so each pass drops what was written and sends the
  // rest. A write interrupted by a signal (EINTR) is simply tried again.
  while (!text.empty()) {
    const ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("write", path, errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // The contents are on disk before success is reported, so a crash cannot leave an empty or
  // partial file.
  if (::fsync(fd.get()) != 0) return Failure("flush", path, errno);
  return std::nullopt;
}

std::string SvnserveConf() {
  return std::string(
             "# Written by TARN Manager for the root it serves; svnserve reads it for every\n"
             "# repository under the root (each repository's own conf/svnserve.conf is not read).\n"
             "[general]\n"
             "anon-access = none\n"
             "auth-access = write\n"
             "password-db = passwd\n"
             "authz-db = authz\n"
             "realm = ") +
         kRealm + "\n";
}

}  // namespace

std::optional<std::string> LayOutRoot(const SvnserveSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.root, error);
  if (error) return "create " + settings.root + ": " + error.message();
  if (!std::filesystem::is_directory(settings.root, error)) return settings.root + ": not a directory";

  const std::string conf = settings.ConfDir();
  // mkdir is the claim on conf. EEXIST means the directory is left untouched and the call still
  // reports success.
  if (::mkdir(conf.c_str(), 0700) != 0) {
    // Anything named conf already is someone's configuration: never touched.
    if (errno == EEXIST) return std::nullopt;
    return Failure("create", conf, errno);
  }
  std::optional<std::string> failure = CreateFile(conf + "/svnserve.conf", SvnserveConf());
  // Each file is written only when the previous one succeeded, so `failure` holds the first error.
  if (!failure) failure = CreateFile(conf + "/authz", "[groups]\n");
  if (!failure) failure = CreateFile(conf + "/passwd", "[users]\n");
  if (!failure) {
    // Syncs the root directory so the new conf entry itself is durable. Whether that open or sync
    // succeeds does not change the success returned.
    base::Fd dir(::open(settings.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.open()) ::fsync(dir.get());
    return std::nullopt;
  }
  // Removes the partly written conf/ so the next start finds no conf entry and lays it out afresh.
  // The first creation error is returned, not this removal's.
  std::filesystem::remove_all(conf, error);
  return failure;
}

std::pair<bool, std::optional<std::string>> RegisterRootWhenNone(const SvnserveSettings& settings) {
  auto [roots, listed] = repo_service::ListAllRepos();
  // A listing failure gives {false, error}; any existing root gives {false, nullopt}.
  if (!listed.Ok()) return {false, listed.error};
  if (!roots.empty()) return {false, std::nullopt};
  model::Repos root;
  root.RepoName = kDefaultRootName;
  root.RepoSVNAddr = settings.SvnAddress();
  root.RepoLinuxDir = settings.root;
  root.RepoConfDir = settings.ConfDir();
  const model::DbResult saved = repo_service::SavaOrUpateRepos(root);
  // A store that changed no rows counts as a failure even when it carries no error text.
  if (saved.rows == 0) return {false, saved.error.value_or("no row was stored")};
  return {true, std::nullopt};
}

}  // namespace hosting
