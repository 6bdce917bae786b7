#include "app/initialize/settings.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "app/initialize/startup_error.h"

namespace initialize {
namespace {

// The key's whole-number value within [low, high], or `fallback` when the key is absent.
std::int64_t RangeKey(const global::IniSection& section, const char* key, std::int64_t low, std::int64_t high,
                      std::int64_t fallback) {
  if (!section.HasKey(key)) return fallback;
  auto value = global::ParseInt(section.Key(key));
  if (!value || *value < low || *value > high) {
    throw StartupError("配置文件：[" + section.Name() + "] " + std::string(key) + "应该是" + std::to_string(low) + "到" +
                       std::to_string(high) + "之间的整数！");
  }
  return *value;
}

}  // namespace

Settings ReadSettings(const global::IniFile& ini) {
  Settings settings;
  const global::IniSection& svn = ini.Section("svn");
  settings.svn.timeout = std::chrono::seconds(RangeKey(svn, "timeout_seconds", 1, 86400, 60));
  settings.max_processes = static_cast<int>(RangeKey(svn, "max_processes", 1, 64, settings.max_processes));
  const global::IniSection& http = ini.Section("http");
  settings.max_connections = static_cast<int>(RangeKey(http, "max_connections", 16, 1000000, settings.max_connections));
  settings.max_connections_per_address = static_cast<int>(
      RangeKey(http, "max_connections_per_address", 1, 1000000, settings.max_connections_per_address));
  return settings;
}

}  // namespace initialize
