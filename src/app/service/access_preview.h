#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/service/svn_tools.h"

// What a sync of a root's access files would change, worked out without writing anything
// the root uses. Stateless; safe from any thread.
namespace repo_service {

/// An account whose passwd line a sync adds, removes or changes; never its password.
/// `change` is "added", "removed" or "password changed". A plain value.
struct PasswdChange {
  std::string user_name;
  std::string change;
};

/// The preview of one root's sync. A plain value.
struct AclPreview {
  /// The unified diff from the authz on disk to the authz a sync would write; "" when they
  /// are equal, or when the sync would write nothing (see `problems`).
  std::string authz_diff;
  std::vector<PasswdChange> passwd;
  /// Whether a sync would write the files: the rules can be written, and svnauthz accepts
  /// the authz they give. Otherwise `problems` says why (the sync would fail so).
  bool valid = true;
  std::vector<std::string> problems;
};

/// Why a preview could not be made.
struct AclPreviewFailure {
  enum Kind {
    kDatabase,  // the rules could not be read
    kFiles,     // the pair on disk cannot be read, or is no UTF-8 text
  } kind;
  std::string reason;
};

/// The accounts whose passwd entry differs between `old_text` and `new_text`, both read as
/// svnserve reads them (the [users] section; "name = password" or "name: password", both
/// trimmed; an indented line continues the value before it; "#" lines are comments): first
/// the added and changed ones in the new text's order, then the removed ones in the old
/// text's order. Pure.
std::vector<PasswdChange> PasswdChanges(std::string_view old_text, std::string_view new_text);

/// Compares the pair in `conf_dir` with what SyncRepoAcl2Local would write for root
/// `repo_id` now, and checks the new authz with `svnauthz validate` in a temporary file of
/// its own (outside `conf_dir`, removed again).
std::pair<std::optional<AclPreview>, AclPreviewFailure> PreviewRepoAcl(std::uint64_t repo_id,
                                                                       std::string_view conf_dir,
                                                                       const SvnTools& tools);

/// Runs `svnauthz validate` on `authz` written to a temporary file: nullopt when it accepts
/// it, otherwise the tool's complaint (the temporary file named "authz" in it).
std::optional<std::string> ValidateAuthzText(std::string_view authz, const SvnTools& tools);

}  // namespace repo_service
