#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "app/model/do/repos.h"
#include "app/model/record_sql.h"

// What a sync would write now, for every live root at once: for checks that look at all
// roots (the drift list, the automatic sync). Stateless; safe from any thread.
namespace repo_service {

/// One root's files as a sync would write them now, valid during the visit only.
struct RenderedRoot {
  const model::Repos& root;
  /// Why the files cannot be written (a name or value svnserve would misread), never empty
  /// then, and the texts below are empty; empty when they can.
  std::string_view refused;
  std::string_view authz;
  std::string_view passwd;         // the same for every root
  std::string_view passwd_sha256;  // of passwd, worked out once
};

/// Reads the rules of every root in one pass (one query per kind of row, not one per root),
/// renders the parts all roots share ([groups], passwd) once, and calls `visit` for each
/// live root in ascending ID with its files. The error when the roots or the rules cannot be
/// read (nothing is visited then).
model::DbResult RenderEveryRoot(const std::function<void(const RenderedRoot&)>& visit);

}  // namespace repo_service
