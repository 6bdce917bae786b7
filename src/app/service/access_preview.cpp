// The preview of a sync: the authz as a diff, the passwd as a list of accounts (a diff of
// it would show passwords), and whether svnserve would take the new authz.
#include "app/service/access_preview.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <malloc.h>

#include <filesystem>
#include <unordered_map>

#include "app/service/access_files.h"
#include "app/service/svn_tool.h"
#include "base/line_diff.h"
#include "base/trim.h"
#include "base/utf8.h"

namespace repo_service {
namespace {

/// The entries of a passwd text in the order first seen, each with its last value.
struct PasswdEntries {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::string> values;
};

PasswdEntries ReadPasswd(std::string_view text) {
  PasswdEntries entries;
  bool in_users = false;
  std::string* last = nullptr;  // the value an indented line continues
  for (std::string_view line : base::SplitLines(text)) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') {
      last = nullptr;
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      if (last != nullptr && !base::TrimSpace(line).empty()) *last += "\n" + std::string(base::TrimSpace(line));
      continue;
    }
    last = nullptr;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      in_users = close != std::string_view::npos && line.substr(1, close - 1) == "users";
      continue;
    }
    const std::size_t mark = line.find_first_of(":=");
    if (!in_users || mark == std::string_view::npos) continue;
    std::string name(base::TrimSpace(line.substr(0, mark)));
    auto [at, added] = entries.values.insert_or_assign(name, std::string(base::TrimSpace(line.substr(mark + 1))));
    if (added) entries.names.push_back(std::move(name));
    last = &at->second;
  }
  return entries;
}

// An answer must be UTF-8, and a NUL would end the text early in some readers: a pair on
// disk holding either was not written by a sync, and is shown as a failure instead.
std::optional<std::string> NotText(std::string_view text, std::string_view name) {
  if (text.find('\0') != std::string_view::npos || !base::IsValidUtf8(text)) {
    return "the " + std::string(name) + " on disk is not UTF-8 text";
  }
  return std::nullopt;
}

}  // namespace

std::vector<PasswdChange> PasswdChanges(std::string_view old_text, std::string_view new_text) {
  const PasswdEntries before = ReadPasswd(old_text), after = ReadPasswd(new_text);
  std::vector<PasswdChange> changes;
  for (const std::string& name : after.names) {
    const auto old = before.values.find(name);
    if (old == before.values.end()) changes.push_back({name, "added"});
    else if (old->second != after.values.at(name)) changes.push_back({name, "password changed"});
  }
  for (const std::string& name : before.names) {
    if (!after.values.contains(name)) changes.push_back({name, "removed"});
  }
  return changes;
}

std::optional<std::string> ValidateAuthzText(std::string_view authz, const SvnTools& tools) {
  std::string path = (std::filesystem::temp_directory_path() / "tarn-authz-preview-XXXXXX").string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return "cannot create a temporary file for svnauthz: " + std::generic_category().message(errno);
  std::optional<std::string> failure;
  for (std::string_view rest = authz; !rest.empty() && !failure;) {
    const ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) failure = "cannot write a temporary file for svnauthz";
    else rest.remove_prefix(static_cast<std::size_t>(written));
  }
  close(fd);
  if (!failure) failure = RunSvnTool(tools.svnauthz, {"validate", "--", path}, tools);
  unlink(path.c_str());
  // The temporary name means nothing to the reader; the file it stands for is "authz".
  if (failure) {
    for (std::size_t at; (at = failure->find(path)) != std::string::npos;) failure->replace(at, path.size(), "authz");
  }
  return failure;
}

namespace {

std::pair<std::optional<AclPreview>, AclPreviewFailure> Preview(std::uint64_t repo_id, std::string_view conf_dir,
                                                                const SvnTools& tools) {
  auto [snapshot, read] = ReadAclSnapshot(repo_id);
  if (!read.Ok()) return {std::nullopt, {AclPreviewFailure::kDatabase, "reading the access rules failed: " + *read.error}};
  auto [disk, unreadable] = ReadAccessFiles(conf_dir);
  if (!disk) return {std::nullopt, {AclPreviewFailure::kFiles, std::move(unreadable)}};
  for (auto [text, name] : {std::pair{&disk->authz, "authz"}, std::pair{&disk->passwd, "passwd"}}) {
    if (auto error = NotText(*text, name)) return {std::nullopt, {AclPreviewFailure::kFiles, std::move(*error)}};
  }

  AclPreview preview;
  auto [files, refused] = RenderAccessFiles(snapshot);
  if (!files) {
    preview.valid = false;
    preview.problems.push_back(std::move(refused));
    return {std::move(preview), {}};
  }
  preview.authz_diff = base::UnifiedDiff(disk->authz, files->authz, "authz (on disk)", "authz (after a sync)");
  preview.passwd = PasswdChanges(disk->passwd, files->passwd);
  if (auto complaint = ValidateAuthzText(files->authz, tools)) {
    preview.valid = false;
    preview.problems.push_back(std::move(*complaint));
  }
  return {std::move(preview), {}};
}

}  // namespace

std::pair<std::optional<AclPreview>, AclPreviewFailure> PreviewRepoAcl(std::uint64_t repo_id,
                                                                       std::string_view conf_dir,
                                                                       const SvnTools& tools) {
  auto preview = Preview(repo_id, conf_dir, tools);
  // As after a sync: a large root's texts take tens of megabytes for a moment, which malloc
  // would otherwise keep in this thread's heap.
  malloc_trim(0);
  return preview;
}

}  // namespace repo_service
