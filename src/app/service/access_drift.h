#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/model/record_sql.h"

// Whether each root's access files on disk still say what the database says, worked out
// without writing anything or running svnauthz. Stateless; safe from any thread.
namespace repo_service {

/// Where one root's access files stand. A plain value.
struct AclDrift {
  enum State {
    kInStep,          // the files on disk are what a sync would write now
    kChangesWaiting,  // the rules moved on since the last sync; the files are what it wrote
    kChangedByHand,   // the files on disk are not what the last sync wrote
    kUnknown,         // cannot tell: see reason
  };
  std::uint64_t repo_id = 0;
  State state = kUnknown;
  /// Why the state is kUnknown: no configuration directory, a file that cannot be read, or
  /// rules that a sync would refuse to write. Empty otherwise.
  std::string reason;
};

/// The state of every live root, ascending ID. A root without a recorded sync whose files
/// differ from what a sync would write counts as kChangesWaiting. The files are read
/// without waiting for a sync that is writing them. The error when the rules or the roots
/// cannot be read.
std::pair<std::vector<AclDrift>, model::DbResult> AclDriftOfRoots();

}  // namespace repo_service
