#pragma once
#include <string_view>

namespace base {

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
/// U+10FFFF), the only text a JSON answer may carry. Pure; safe from any thread.
bool IsValidUtf8(std::string_view text);

}  // namespace base
