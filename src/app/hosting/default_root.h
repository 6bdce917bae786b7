#pragma once
#include <optional>
#include <string>

#include "app/hosting/svnserve_settings.h"

// The root the manager serves with its own svnserve: laid out on disk at the first start,
// registered like any root an administrator adds. Nothing here rewrites what exists.
namespace hosting {

/// The realm svnserve names when it asks for a password.
inline constexpr const char* kRealm = "TARN Manager";
/// The name the default root is registered under.
inline constexpr const char* kDefaultRootName = "默认仓库";

/// Makes `settings.root` (and its parents) when missing and, when it has no "conf" entry
/// yet, lays out conf/ (mode 0700) with svnserve.conf (no anonymous access, write access for
/// accounts, password-db passwd, authz-db authz, the realm), authz holding "[groups]" and
/// passwd holding "[users]" (so the first access-file sync finds both), each mode 0600 and
/// flushed to disk. A root that already has "conf" is left exactly as it is. On failure the
/// half-made conf/ is removed (the next start tries again) and the error names the path.
/// Safe from one thread at a time per root (start-up).
std::optional<std::string> LayOutRoot(const SvnserveSettings& settings);

/// When no root is registered yet, registers the served one through repo_service (name
/// kDefaultRootName, address settings.SvnAddress(), directory settings.root, configuration
/// directory settings.ConfDir()) and returns true; false when some root already exists.
/// The error when the database refuses. Needs the open database.
std::pair<bool, std::optional<std::string>> RegisterRootWhenNone(const SvnserveSettings& settings);

}  // namespace hosting
