#pragma once
#include "app/global/ini.h"
#include "app/hosting/svnserve_settings.h"
#include "app/service/svn_tools.h"

namespace initialize {

/// The settings of the Subversion side, read and checked once at start-up from the
/// optional section [svn] and handed to the route table, which passes them on to what
/// runs tools. Keys (all optional):
///   timeout_seconds  how long one svn, svnadmin or svnauthz run may take (default 60)
///   max_processes    how many requests may run tools at once; more wait in turn (default 4)
/// and from the optional section [svnserve] (see ReadSvnserveSettings), whether and where
/// the manager runs svnserve itself.
/// A plain value; read-only after start-up.
struct Settings {
  repo_service::SvnTools svn;
  int max_processes = 4;
  hosting::SvnserveSettings svnserve;
};

/// Reads the settings from `ini`. Throws StartupError naming the key when a value is not
/// a whole number in its range (timeout_seconds 1..86400, max_processes 1..64), or when a
/// key of [svnserve] is wrong.
Settings ReadSettings(const global::IniFile& ini);

}  // namespace initialize
