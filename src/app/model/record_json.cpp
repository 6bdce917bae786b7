/*
 * Converts record values between JSON and C++ members. Each reader takes one parsed boost::json
 * value for one field and does one of three things: leaves the member alone for a null, stores the
 * value, or returns false with a message built by Fail. Quoted fields arrive as strings and are
 * checked by ParseDecimal or by a literal compare. The appenders write JSON text straight into a
 * std::string, so a document can be built as text without first making a boost::json tree.
 */
#include "app/model/record_json.h"

#include <charconv>
#include <limits>

#include <boost/json/serializer.hpp>

namespace model {
namespace {

// Writes `field "key": expected ...` into *error only when a pointer is given, and always returns
// false, so each reader can report and fail in one return statement.
bool Fail(std::string* error, std::string_view key, std::string_view expected) {
  if (error) {
    *error = "field \"";
    *error += key;
    *error += "\": expected ";
    *error += expected;
  }
  return false;
}

// The quoted forms hold the bare literal: decimal digits for a number (a leading "-" for
// a signed one), "true" or "false" for a boolean. A quoted "null" leaves the field alone.
bool IsQuotedNull(const boost::json::value& v) { return v.is_string() && v.get_string() == "null"; }

// Accepts only an optional '-' (and only for a signed T) followed by at least one digit, so "",
// "-", "+7" and " 7" all fail. from_chars then rejects a value outside T's range, such as
// "18446744073709551616" for uint64. `out` is written only on success.
template <class T>
bool ParseDecimal(std::string_view text, T& out) {
  if (text.empty()) return false;
  const std::size_t digits_from = (std::is_signed_v<T> && text.front() == '-') ? 1 : 0;
  if (digits_from == text.size()) return false;
  for (std::size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace

// Drains the serializer in 4096-byte pieces, so a value of any size is written without a buffer
// that holds its whole text. Each read returns the part it wrote into `buffer`.
void AppendJsonText(std::string& out, const boost::json::value& value) {
  boost::json::serializer serializer;
  serializer.reset(&value);
  char buffer[4096];
  while (!serializer.done()) {
    const boost::json::string_view piece = serializer.read(buffer, sizeof buffer);
    out.append(piece.data(), piece.size());
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  // As the JSON library escapes: the quote, the backslash, and control characters, five of
  // them in their short forms; everything else (other bytes of UTF-8 too) as it is.
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char short_form = 0;
    switch (c) {
      case '"': short_form = '"'; break;
      case '\\': short_form = '\\'; break;
      case '\b': short_form = 'b'; break;
      case '\f': short_form = 'f'; break;
      case '\n': short_form = 'n'; break;
      case '\r': short_form = 'r'; break;
      case '\t': short_form = 't'; break;
      default:
        // A byte of 0x20 or more skips the escape code below and stays in the current plain run.
        if (c >= 0x20) continue;
    }
    // Copies the plain run since the last escaped byte in one append, then moves plain_from past
    // the byte being escaped.
    out.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    out += '\\';
    if (short_form != 0) {
      out += short_form;
    } else {
      out += "u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // The plain bytes after the last escape, or the whole text when nothing needed escaping.
  out.append(text.data() + plain_from, text.size() - plain_from);
  out += '"';
}

void AppendJsonNumber(std::string& out, std::uint64_t n) {
  // 24 chars hold the longest uint64 (20 digits) and the longest int64 (a sign and 19 digits). The
  // ptr returned by to_chars marks where the digits end.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendJsonNumber(std::string& out, std::int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

boost::json::value TimeToJson(const RecordTime& value, boost::json::storage_ptr sp) {
  return boost::json::value(value.ToRfc3339(), std::move(sp));
}

bool JsonKeyMatchesFolded(std::string_view key, std::string_view name) { return EqualsIgnoringAsciiCase(key, name); }

bool JsonToText(const boost::json::value& v, std::string& out, std::string_view key, std::string* error) {
  if (v.is_null()) return true;
  // Only a JSON string is accepted; a number or boolean is a fault and is not converted.
  if (!v.is_string()) return Fail(error, key, "a string");
  out = std::string(v.get_string());
  return true;
}

bool JsonToBool(const boost::json::value& v, bool& out, bool quoted, std::string_view key, std::string* error) {
  if (v.is_null()) return true;
  // A quoted field takes only the strings "true", "false" or "null"; an unquoted field takes only
  // a JSON boolean.
  if (quoted) {
    if (!v.is_string()) return Fail(error, key, "a string holding true or false");
    if (IsQuotedNull(v)) return true;
    const auto& s = v.get_string();
    if (s == "true") out = true;
    else if (s == "false") out = false;
    else return Fail(error, key, "a string holding true or false");
    return true;
  }
  if (!v.is_bool()) return Fail(error, key, "true or false");
  out = v.get_bool();
  return true;
}

bool JsonToUnsigned(const boost::json::value& v, std::uint64_t& out, bool quoted, std::string_view key,
                    std::string* error) {
  if (v.is_null()) return true;
  if (quoted) {
    if (!v.is_string()) return Fail(error, key, "a string holding an unsigned number");
    if (IsQuotedNull(v)) return true;
    const auto& s = v.get_string();
    if (!ParseDecimal(std::string_view(s.data(), s.size()), out)) {
      return Fail(error, key, "a string holding an unsigned number");
    }
    return true;
  }
  // boost::json stores a non-negative integer as int64 when it fits, so both kinds are taken here.
  // A negative int64 such as -1, or a double such as 7.0, fails.
  if (v.is_uint64()) {
    out = v.get_uint64();
    return true;
  }
  if (v.is_int64() && v.get_int64() >= 0) {
    out = static_cast<std::uint64_t>(v.get_int64());
    return true;
  }
  return Fail(error, key, "an unsigned whole number");
}

bool JsonToSigned(const boost::json::value& v, std::int64_t& out, bool quoted, std::string_view key,
                  std::string* error) {
  if (v.is_null()) return true;
  if (quoted) {
    if (!v.is_string()) return Fail(error, key, "a string holding a whole number");
    if (IsQuotedNull(v)) return true;
    const auto& s = v.get_string();
    if (!ParseDecimal(std::string_view(s.data(), s.size()), out)) {
      return Fail(error, key, "a string holding a whole number");
    }
    return true;
  }
  if (v.is_int64()) {
    out = v.get_int64();
    return true;
  }
  // A uint64 is taken only up to 9223372036854775807; a larger one, such as 2^63, fails instead of
  // wrapping to a negative value.
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v.get_uint64());
    return true;
  }
  return Fail(error, key, "a whole number");
}

bool JsonToTime(const boost::json::value& v, RecordTime& out, std::string_view key, std::string* error) {
  if (v.is_null()) return true;
  if (!v.is_string()) return Fail(error, key, "an RFC 3339 time");
  const auto& s = v.get_string();
  auto parsed = RecordTime::ParseRfc3339(std::string_view(s.data(), s.size()));
  if (!parsed) return Fail(error, key, "an RFC 3339 time");
  out = *parsed;
  return true;
}

bool JsonToOptionalTime(const boost::json::value& v, std::optional<RecordTime>& out, std::string_view key,
                        std::string* error) {
  // Unlike the other readers, null clears the value here instead of leaving it alone.
  if (v.is_null()) {
    out.reset();
    return true;
  }
  // Parses into a local first, so `out` keeps its old value when JsonToTime fails.
  RecordTime t;
  if (!JsonToTime(v, t, key, error)) return false;
  out = t;
  return true;
}

}  // namespace model
