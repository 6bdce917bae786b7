#pragma once
#include "app/global/ini.h"
#include "app/hosting/svnserve_settings.h"

namespace initialize {

/// Reads the section [svnserve]. No section: not enabled. With it, keys:
///   enabled      true or false (required)
///   root         the default root's directory, relative to the working directory unless
///                absolute (default data/svn)
///   listen_host  the address svnserve listens on (default: all addresses)
///   listen_port  1..65535 (default 3690)
///   public_host  the host name in the root's svn address (default 127.0.0.1)
/// Throws StartupError naming the key when a value is wrong. Start-up only (a relative
/// root is taken from the working directory now).
hosting::SvnserveSettings ReadSvnserveSettings(const global::IniFile& ini);

}  // namespace initialize
