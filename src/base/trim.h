#pragma once
#include <string_view>

namespace base {

/// `text` without the ASCII white space (blank, tab, line feed, vertical tab, form feed,
/// carriage return) at either end. Pure; safe from any thread.
inline std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace base
