#pragma once
#include <ctime>
#include <string>

namespace base {

/// The current local time formatted with strftime's `format` ("%Y-%m-%d %H:%M:%S", ...).
/// Safe from any thread.
std::string LocalTimeText(const char* format);

/// `unix_seconds` as an HTTP date ("Tue, 15 Dec 2026 08:21:11 GMT"), the form of Expires and
/// Last-Modified. Safe from any thread.
std::string HttpDate(std::time_t unix_seconds);

}  // namespace base
