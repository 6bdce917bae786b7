/*
 * Works out which live roots need their access files rewritten, and rewrites them.
 * DigestsOfEveryRoot takes digests once, and AutoSyncPass later compares fresh renders with the
 * sync history or with that first set. Both walk the roots through RenderEveryRoot, and every
 * outcome goes out through Report.
 */
#include "app/service/auto_sync_pass.h"

#include <cstdio>
#include <vector>

#include "app/global/log_instance.h"
#include "app/service/acl_history.h"
#include "app/service/every_root_files.h"
#include "app/service/repo_service.h"
#include "base/sha256.h"

namespace repo_service {
namespace {

// Every line is logged tagged job=auto_sync; info goes to standard output, warnings and errors to
// standard error.
void Report(global::LogLevel level, const std::string& line) {
  global::LogInstance().Log(level, line, std::initializer_list<global::LogField>{{"job", "auto_sync"}});
  // One stdio call per line, so a line never interleaves with the access log's.
  std::FILE* out = level == global::LogLevel::kInfo ? stdout : stderr;
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

std::string RootText(std::uint64_t id, std::string_view conf_dir) {
  return "root " + std::to_string(id) + " (" + std::string(conf_dir) + ")";
}

// Only authz is hashed per root; passwd is shared by every root, so its digest arrives already
// worked out.
FileDigests DigestsOf(const RenderedRoot& now) {
  return FileDigests{base::Sha256Hex(now.authz), std::string(now.passwd_sha256)};
}

}  // namespace

std::pair<RootDigests, model::DbResult> DigestsOfEveryRoot() {
  RootDigests digests;
  model::DbResult read = RenderEveryRoot([&](const RenderedRoot& now) {
    // A refused root gets no entry, so AutoSyncPass finds nothing at start for it and syncs it
    // once its files can be written.
    if (now.refused.empty()) digests.emplace(now.root.ID, DigestsOf(now));
  });
  return {std::move(digests), std::move(read)};
}

void AutoSyncPass(const RootDigests& at_start, const SvnTools& tools) {
  // A failed history read ends the pass before any root is rendered, so nothing is synced.
  auto [last_syncs, read_history] = LastAclSyncs();
  if (!read_history.Ok()) {
    return Report(global::LogLevel::kError, "automatic sync: reading the sync history failed: " + *read_history.error);
  }
  struct Due {
    std::uint64_t id;
    std::string conf_dir;
  };
  std::vector<Due> due;
  const model::DbResult read = RenderEveryRoot([&](const RenderedRoot& now) {
    // Roots without a configuration directory are neither compared nor reported.
    if (now.root.RepoConfDir.empty()) return;
    if (!now.refused.empty()) {
      return Report(global::LogLevel::kWarning, "automatic sync of " + RootText(now.root.ID, now.root.RepoConfDir) +
                                                    " failed, the old files stay: " + std::string(now.refused));
    }
    const FileDigests digests = DigestsOf(now);
    // The history comes first: a root synced before is compared only with its last sync's digests,
    // else with at_start, and a root found in neither is due.
    if (const auto last = last_syncs.find(now.root.ID); last != last_syncs.end()) {
      if (digests == FileDigests{last->second.AuthzSha256, last->second.PasswdSha256}) return;
    } else if (const auto start = at_start.find(now.root.ID); start != at_start.end() && digests == start->second) {
      return;
    }
    due.push_back(Due{now.root.ID, now.root.RepoConfDir});
  });
  // A failed read syncs nothing, not even the roots already collected in due.
  if (!read.Ok()) return Report(global::LogLevel::kError, "automatic sync: reading the access rules failed: " + *read.error);

  // The files are written from a fresh read: a write since the check above is then written
  // too, and the pass its own poke starts finds the root in step.
  for (const Due& root : due) {
    if (auto failure = SyncRepoAcl2Local(root.id, root.conf_dir, tools, AutoSyncAuthor())) {
      Report(global::LogLevel::kWarning,
             "automatic sync of " + RootText(root.id, root.conf_dir) + " failed, the old files stay: " + *failure);
    } else {
      Report(global::LogLevel::kInfo, "automatic sync of " + RootText(root.id, root.conf_dir) + ": access files rewritten");
    }
  }
}

}  // namespace repo_service
