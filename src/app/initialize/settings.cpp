#include "app/initialize/settings.h"

#include <chrono>

#include "app/initialize/setting_keys.h"
#include "app/initialize/svnserve_settings.h"

namespace initialize {

Settings ReadSettings(const global::IniFile& ini) {
  Settings settings;
  const global::IniSection& svn = ini.Section("svn");
  settings.svn.timeout = std::chrono::seconds(RangeKey(svn, "timeout_seconds", 1, 86400, 60));
  settings.max_processes = static_cast<int>(RangeKey(svn, "max_processes", 1, 64, settings.max_processes));
  const global::IniSection& http = ini.Section("http");
  settings.max_connections = static_cast<int>(RangeKey(http, "max_connections", 16, 1000000, settings.max_connections));
  settings.max_connections_per_address = static_cast<int>(
      RangeKey(http, "max_connections_per_address", 1, 1000000, settings.max_connections_per_address));
  settings.svnserve = ReadSvnserveSettings(ini);
  return settings;
}

}  // namespace initialize
