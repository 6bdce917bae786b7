// libFuzzer target: the configuration reader. Any text either parses or throws
// std::runtime_error naming a line; whatever parses can be read back, and the number
// readers take any key's value.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "app/global/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    global::IniFile file = global::IniFile::Parse(text);
    for (std::string_view name : {"", "sqlite", "admin", "log", "svn", "http"}) {
      for (const auto& [key, value] : file.Section(name).AllKeys()) {
        (void)global::ParseBool(value);
        (void)global::ParseInt(value);
        if (file.Section(name).Key(key) != value) __builtin_trap();
      }
    }
  } catch (const std::runtime_error&) {
    // A refused file is an answer too.
  }
  (void)global::ParseBool(text);
  (void)global::ParseInt(text);
  return 0;
}
