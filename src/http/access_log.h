#pragma once
#include <chrono>
#include <string_view>

namespace http {

/// Writes one access-log line for a finished request to standard output: time, status,
/// duration, client address, method and path. Lines never interleave; safe from any thread.
void WriteAccessLog(int status, std::chrono::steady_clock::duration took, std::string_view client,
                    std::string_view method, std::string_view path);

/// Writes the details of a caught request failure to standard error.
void WriteRecoveryLog(std::string_view what, std::string_view method, std::string_view path);

}  // namespace http
