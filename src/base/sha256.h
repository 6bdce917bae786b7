#pragma once
#include <string>
#include <string_view>

namespace base {

/// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits. Safe from any thread.
std::string Sha256Hex(std::string_view data);

}  // namespace base
