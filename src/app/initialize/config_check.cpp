/*
 * Runs the start-up steps in turn, each inside `check`, which turns a StartupError into one
 * problem line and lets the next step run. Other exception types are not caught.
 */
#include "app/initialize/config_check.h"

#include <functional>

#include "app/global/ini.h"
#include "app/initialize/config.h"
#include "app/initialize/database.h"
#include "app/initialize/logger.h"
#include "app/initialize/settings.h"
#include "app/initialize/startup_error.h"
#include "app/utils/session.h"

namespace initialize {

std::vector<std::string> CheckConfig(const std::string& path) {
  std::vector<std::string> problems;
  auto check = [&problems](const std::function<void()>& step) {
    try {
      step();
    } catch (const StartupError& failure) {
      problems.emplace_back(failure.what());
    }
  };
  check([&] { initConfig(path); });
  // The later checks read the loaded configuration, so a loading error is returned alone.
  if (!problems.empty()) return problems;

  const global::IniFile& ini = global::INI();
  check([&] {
    // The [sqlite] section is checked only when db_sqlite is true.
    if (UseDatabase(ini)) SqliteDbname();
  });
  check([&] {
    const std::int64_t port = ServerPort(ini);
    if (port < 0 || port > 65535) throw StartupError("配置文件：服务器端口port应该在0到65535之间！");
  });
  check([] { initLogger(); });
  check([] { utils::CreateSessionaStore(); });
  check([&] { ReadSettings(ini); });
  return problems;
}

}  // namespace initialize
