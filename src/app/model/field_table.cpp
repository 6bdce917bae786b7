/*
 * Converts one SQLite result cell into each member kind a field table uses. Each converter checks
 * which kind the cell holds and reads NULL as the zero value; the text and time converters always
 * succeed, the others return false with a message through the optional error pointer.
 */
#include "app/model/field_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace model {
namespace {

// Returns false so callers can report a failure in one step.
bool Fail(std::string* error, std::string_view what) {
  if (error) *error = std::string(what);
  return false;
}

template <class T>
bool ParseWhole(std::string_view text, T& out) {
  // The whole text must be a number in range: "12" passes; "12a", " 12" and the empty text fail.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

bool CellToText(const SqlValue& cell, std::string& out, std::string* /*error*/) {
  if (cell.IsNull()) out.clear();
  else if (auto* text = cell.Text()) out = *text;
  else if (auto* i = cell.Int()) out = std::to_string(*i);
  else {
    char buffer[32];
    // %.17g prints enough digits for the double to read back unchanged, e.g. 0.1 as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", *cell.Real());
    out = buffer;
  }
  return true;
}

bool CellToBool(const SqlValue& cell, bool& out, std::string* error) {
  if (cell.IsNull()) out = false;
  else if (auto* i = cell.Int()) out = *i != 0;
  else if (auto* r = cell.Real()) out = *r != 0;
  else {
    const std::string& t = *cell.Text();
    // Only these spellings pass; "yes" or "2" is an error, not false.
    if (t == "1" || t == "t" || t == "T" || t == "true" || t == "TRUE" || t == "True") out = true;
    else if (t == "0" || t == "f" || t == "F" || t == "false" || t == "FALSE" || t == "False") out = false;
    else return Fail(error, "cannot read \"" + t + "\" as a boolean");
  }
  return true;
}

bool CellToUnsigned(const SqlValue& cell, std::uint64_t& out, std::string* error) {
  if (cell.IsNull()) out = 0;
  else if (auto* i = cell.Int()) {
    // A negative integer is refused rather than wrapped to a huge unsigned value.
    if (*i < 0) return Fail(error, "cannot read " + std::to_string(*i) + " as an unsigned number");
    out = static_cast<std::uint64_t>(*i);
  } else if (auto* r = cell.Real()) {
    // 3.0 reads as 3; 2.5 and -1.0 are refused.
    if (*r < 0 || *r != std::floor(*r)) return Fail(error, "cannot read a fraction as an unsigned number");
    out = static_cast<std::uint64_t>(*r);
  } else if (!ParseWhole(*cell.Text(), out)) {
    return Fail(error, "cannot read \"" + *cell.Text() + "\" as an unsigned number");
  }
  return true;
}

bool CellToSigned(const SqlValue& cell, std::int64_t& out, std::string* error) {
  if (cell.IsNull()) out = 0;
  else if (auto* i = cell.Int()) out = *i;
  else if (auto* r = cell.Real()) {
    // -4.0 reads as -4; 4.5 is refused.
    if (*r != std::floor(*r)) return Fail(error, "cannot read a fraction as a whole number");
    out = static_cast<std::int64_t>(*r);
  } else if (!ParseWhole(*cell.Text(), out)) {
    return Fail(error, "cannot read \"" + *cell.Text() + "\" as a whole number");
  }
  return true;
}

bool CellToTime(const SqlValue& cell, RecordTime& out, std::string* /*error*/) {
  if (auto* text = cell.Text()) {
    out = RecordTime::ParseStorage(*text).value_or(RecordTime());
  } else if (auto* i = cell.Int()) {
    // A number in a time column is taken as Unix seconds, shown in the local zone.
    std::time_t t = static_cast<std::time_t>(*i);
    std::tm local{};
    // tm_gmtoff is the zone's offset east of UTC in seconds, e.g. 3600 for one hour ahead; if the
    // conversion fails, UTC is used.
    const long offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    out = RecordTime::FromUnix(*i, 0, static_cast<std::int32_t>(offset));
  } else {
    // A real cell, like NULL, gives the zero time.
    out = RecordTime();
  }
  return true;
}

bool CellToOptionalTime(const SqlValue& cell, std::optional<RecordTime>& out, std::string* error) {
  if (cell.IsNull()) {
    out.reset();
    return true;
  }
  RecordTime t;
  CellToTime(cell, t, error);
  out = t;
  return true;
}

}  // namespace model
