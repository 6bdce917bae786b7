#pragma once
#include <cstdint>
#include <string>

#include "app/global/ini.h"

namespace initialize {

/// Where the configuration file is read from unless the command line names another.
inline constexpr const char* kDefaultConfigPath = "./config/config.ini";

/// Loads the configuration file at `path` (relative to the working directory) into
/// global::SetINI. Throws StartupError "获取配置文件错误！（<reader's error text>）" when the
/// file cannot be read or parsed. Start-up only; runs before any other thread exists.
void initConfig(const std::string& path = kDefaultConfigPath);

/// `db_sqlite` of the default section. Throws StartupError
/// "配置文件：db_sqlite应该是true或false！" when it is no boolean.
bool UseDatabase(const global::IniFile& ini);

/// `port` of the default section. Throws StartupError "配置文件：服务器端口port应该是整数！"
/// when it is no integer (a number outside 0..65535 passes; listening then fails).
std::int64_t ServerPort(const global::IniFile& ini);

}  // namespace initialize
