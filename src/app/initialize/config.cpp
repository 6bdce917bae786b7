/*
 * Loads the configuration into the global INI and reads two keys of its default section. Each
 * failure becomes a StartupError carrying a message for the operator.
 */
#include "app/initialize/config.h"

#include <stdexcept>
#include <string>

#include "app/initialize/startup_error.h"

namespace initialize {

void initConfig(const std::string& path) {
  try {
    global::SetINI(global::IniFile::Load(path));
  } catch (const std::runtime_error& e) {
    throw StartupError("获取配置文件错误！（" + std::string(e.what()) + "）");
  }
}

bool UseDatabase(const global::IniFile& ini) {
  auto use_database = global::ParseBool(ini.Section("").Key("db_sqlite"));
  if (!use_database) throw StartupError("配置文件：db_sqlite应该是true或false！");
  return *use_database;
}

std::int64_t ServerPort(const global::IniFile& ini) {
  auto port = global::ParseInt(ini.Section("").Key("port"));
  if (!port) throw StartupError("配置文件：服务器端口port应该是整数！");
  return *port;
}

}  // namespace initialize
