#include "app/initialize/config.h"

#include <stdexcept>
#include <string>

#include "app/global/ini.h"
#include "app/initialize/startup_error.h"

namespace initialize {

void initConfig() {
  static const std::string kConfigPath = "./config/config.ini";
  try {
    global::SetINI(global::IniFile::Load(kConfigPath));
  } catch (const std::runtime_error& e) {
    throw StartupError("获取配置文件错误！（" + std::string(e.what()) + "）");
  }
}

}  // namespace initialize
