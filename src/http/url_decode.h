#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace http {

/// Percent-decodes one query component; '+' stands for a blank when plus_as_space is set.
/// nullopt when an escape is malformed (such a query pair is skipped, as browsers' own
/// parsers do).
std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space);

}  // namespace http
