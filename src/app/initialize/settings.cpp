/*
 * Builds Settings from the parsed configuration. [svn] and [http] are read through RangeKey, then
 * [svnserve] goes to ReadSvnserveSettings and [access] to ReadAutoSync; the first bad value throws
 * StartupError and the rest are not read.
 */
#include "app/initialize/settings.h"

#include <chrono>

#include "app/initialize/setting_keys.h"
#include "app/initialize/startup_error.h"
#include "app/initialize/svnserve_settings.h"

namespace initialize {
namespace {

repo_service::AutoSyncSettings ReadAutoSync(const global::IniSection& access) {
  repo_service::AutoSyncSettings auto_sync;
  // Without the key, enabled keeps the value AutoSyncSettings was initialized with.
  if (access.HasKey("auto_sync")) {
    const auto enabled = global::ParseBool(access.Key("auto_sync"));
    if (!enabled) throw StartupError("配置文件：[access] auto_sync应该是true或false！");
    auto_sync.enabled = *enabled;
  }
  // Checked even when off, so a value that would stop the start once it is switched on is
  // reported now.
  auto_sync.delay = std::chrono::milliseconds(RangeKey(access, "auto_sync_delay_ms", 50, 60000, auto_sync.delay.count()));
  return auto_sync;
}

}  // namespace

Settings ReadSettings(const global::IniFile& ini) {
  Settings settings;
  const global::IniSection& svn = ini.Section("svn");
  // The timeout's fallback is the literal 60; the other keys fall back to their member's
  // initializer. The count becomes seconds through the chrono constructor.
  settings.svn.timeout = std::chrono::seconds(RangeKey(svn, "timeout_seconds", 1, 86400, 60));
  // The casts to int cannot overflow, since every range here fits in int (largest: 1000000).
  settings.max_processes = static_cast<int>(RangeKey(svn, "max_processes", 1, 64, settings.max_processes));
  const global::IniSection& http = ini.Section("http");
  settings.max_connections = static_cast<int>(RangeKey(http, "max_connections", 16, 1000000, settings.max_connections));
  settings.max_connections_per_address = static_cast<int>(
      RangeKey(http, "max_connections_per_address", 1, 1000000, settings.max_connections_per_address));
  settings.svnserve = ReadSvnserveSettings(ini);
  settings.auto_sync = ReadAutoSync(ini.Section("access"));
  return settings;
}

}  // namespace initialize
