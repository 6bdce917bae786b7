#pragma once
#include "app/global/ini.h"
#include "app/hosting/svnserve_settings.h"
#include "app/service/auto_sync.h"
#include "app/service/svn_tools.h"

namespace initialize {

/// The settings of the Subversion side and of the HTTP server, read and checked once at
/// start-up from the optional sections [svn] and [http] and handed to the route table, which
/// passes them on. Keys (all optional):
///   [svn] timeout_seconds  how long one svn, svnadmin or svnauthz run may take (default 60)
///   [svn] max_processes    how many requests may run tools at once; more wait in turn (default 4)
///   [http] max_connections              open connections at most (default 512)
///   [http] max_connections_per_address  open connections from one client address at most (default 128)
///   [access] auto_sync           true: rewrite a root's access files after the writes that
///                                change them (default false)
///   [access] auto_sync_delay_ms  how long after the last write of a burst (default 500)
/// and from the optional section [svnserve] (see ReadSvnserveSettings), whether and where
/// the manager runs svnserve itself.
/// A plain value; read-only after start-up.
struct Settings {
  repo_service::SvnTools svn;
  int max_processes = 4;
  int max_connections = 512;
  int max_connections_per_address = 128;
  hosting::SvnserveSettings svnserve;
  repo_service::AutoSyncSettings auto_sync;
};

/// Reads the settings from `ini`. Throws StartupError naming the key when a value is not
/// a whole number in its range (timeout_seconds 1..86400, max_processes 1..64,
/// max_connections 16..1000000, max_connections_per_address 1..1000000,
/// auto_sync_delay_ms 50..60000), when auto_sync is not true or false, or when a key of
/// [svnserve] is wrong.
Settings ReadSettings(const global::IniFile& ini);

}  // namespace initialize
