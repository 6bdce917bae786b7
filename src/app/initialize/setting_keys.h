#pragma once
#include <cstdint>

#include "app/global/ini.h"

namespace initialize {

/// The whole-number value of `key` in `section` within [low, high], or `fallback` when the
/// key is absent. Throws StartupError "配置文件：[<section>] <key>应该是<low>到<high>之间的整数！"
/// when it is present but no such number. Start-up only.
std::int64_t RangeKey(const global::IniSection& section, const char* key, std::int64_t low, std::int64_t high,
                      std::int64_t fallback);

}  // namespace initialize
