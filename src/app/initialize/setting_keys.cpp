/*
 * Reads one bounded whole-number key from a configuration section for the start-up steps.
 */
#include "app/initialize/setting_keys.h"

#include <string>

#include "app/initialize/startup_error.h"

namespace initialize {

std::int64_t RangeKey(const global::IniSection& section, const char* key, std::int64_t low, std::int64_t high,
                      std::int64_t fallback) {
  if (!section.HasKey(key)) return fallback;
  auto value = global::ParseInt(section.Key(key));
  // A value that does not parse fails the same way as one out of range. The fallback returned
  // above is never range-checked.
  if (!value || *value < low || *value > high) {
    throw StartupError("配置文件：[" + section.Name() + "] " + std::string(key) + "应该是" + std::to_string(low) + "到" +
                       std::to_string(high) + "之间的整数！");
  }
  return *value;
}

}  // namespace initialize
