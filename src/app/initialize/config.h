#pragma once

namespace initialize {

/// Loads ./config/config.ini (relative to the working directory) into global::SetINI.
/// Throws StartupError "获取配置文件错误！（<reader's error text>）" when the file cannot be
/// read or parsed. Start-up only; runs before any other thread exists.
void initConfig();

}  // namespace initialize
