/*
 * Percent-decodes text in one pass: each "%XY" with two hex digits of either case becomes one
 * byte, and '+' becomes a blank only when asked.
 */
#include "http/url_decode.h"

namespace http {
namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// An escape needs two characters after the '%', so "%4" or a trailing "%" gives nullopt, as does a
// non-hex digit. "%41" yields "A" (4*16+1 = 65). Decoded bytes are not checked, so "%00" yields a
// NUL.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace http
