/*
 * Converts RecordTime values (Unix seconds, nanoseconds and a UTC offset) to and from two text
 * forms. The storage form "YYYY-MM-DD hh:mm:ss[.f]±hh:mm" is always written in the local zone of
 * that instant, and RFC 3339 uses 'T' and writes a zero offset as 'Z'. Civil-date arithmetic is
 * done by hand in DaysFromCivil and CivilFromSeconds. Format shifts the instant by an offset
 * before splitting it into fields. Parse reads both forms with one grammar, and Strictness decides
 * which parts may be left out. The zero time is always written with offset 0.
 */
#include "app/model/record_time.h"

#include <chrono>
#include <ctime>

namespace model {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms);
// written out because the records must reach the year 1, which some library paths do not.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the previous year and the leap day
  // falls last.
  y -= m <= 2;
  // Floor division, so negative years land in the right 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Tracing 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080; 4*146097+135080=719468, minus
  // 719468 gives day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

Civil CivilFromSeconds(std::int64_t seconds) {
  // Floor division: -1 second gives day -1 with rest 86399, that is 23:59:59 of the day before.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {y, m, d, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

// Expects m in 1..12; Parse checks the month range before calling. 1900 gives February 28 days and
// 2000 gives 29.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Offset east of UTC of the local zone at that instant, in whole minutes (an offset with
// seconds, as historic local mean times have, cannot be written as ±hh:mm: UTC is used).
std::int32_t LocalOffsetAt(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // When the local time cannot be computed, the offset is 0.
  if (localtime_r(&t, &local) == nullptr) return 0;
  const long offset = local.tm_gmtoff;
  // A zone offset that is not a whole number of minutes is replaced by 0.
  return offset % 60 == 0 ? static_cast<std::int32_t>(offset) : 0;
}

// The sign goes before the zero padding: -5 at width 4 gives "-0005", and year 1 gives "0001".
void AppendDigits(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string Format(const RecordTime& t, std::int32_t offset, char separator, bool z_for_utc) {
  // Adding the offset to the instant gives the local wall-clock fields to print.
  const Civil c = CivilFromSeconds(t.UnixSeconds() + offset);
  std::string out;
  out.reserve(36);
  AppendDigits(out, c.year, 4);
  out += '-';
  AppendDigits(out, c.month, 2);
  out += '-';
  AppendDigits(out, c.day, 2);
  out += separator;
  AppendDigits(out, c.hour, 2);
  out += ':';
  AppendDigits(out, c.minute, 2);
  out += ':';
  AppendDigits(out, c.second, 2);
  // Trailing zeros are dropped, so 500000000 nanoseconds print as ".5". The fraction is left out
  // entirely when it is zero.
  if (t.Nanos() != 0) {
    std::string fraction;
    AppendDigits(fraction, t.Nanos(), 9);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  // Only RFC output writes 'Z'; storage writes "+00:00".
  if (offset == 0 && z_for_utc) {
    out += 'Z';
  } else {
    out += offset < 0 ? '-' : '+';
    // The offset is held in seconds; -19800 gives 330 minutes and prints "-05:30".
    const std::int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    AppendDigits(out, minutes / 60, 2);
    out += ':';
    AppendDigits(out, minutes % 60, 2);
  }
  return out;
}

/// A small cursor over the text being parsed.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool AtEnd() const { return pos == text.size(); }
  bool Take(char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Exactly n decimal digits.
  std::optional<unsigned> Digits(int n) {
    if (pos + n > text.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < n; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += n;
    return value;
  }
};

enum class Strictness { kStorage, kRfc3339 };

// The storage form may give the date alone, a space instead of 'T', no seconds and no offset; a
// missing offset means UTC. RFC 3339 requires 'T', seconds, and 'Z' or an offset.
std::optional<RecordTime> Parse(std::string_view text, Strictness strictness) {
  const bool rfc = strictness == Strictness::kRfc3339;
  Reader r{text};
  auto year = r.Digits(4);
  if (!year || !r.Take('-')) return std::nullopt;
  auto month = r.Digits(2);
  if (!month || !r.Take('-')) return std::nullopt;
  auto day = r.Digits(2);
  // The short-circuit checks the month range before DaysInMonth is called, and the day is checked
  // against leap years; 2023-02-29 is rejected.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  unsigned hour = 0, minute = 0, second = 0;
  std::int32_t nanos = 0;
  std::int32_t offset = 0;
  if (r.AtEnd()) {
    if (rfc) return std::nullopt;
    // A bare date is midnight UTC.
    return RecordTime::FromCivil(static_cast<int>(*year), *month, *day, 0, 0, 0, 0, 0);
  }
  // 'T' is always accepted; a space is accepted only in the storage form.
  if (!r.Take('T') && (rfc || !r.Take(' '))) return std::nullopt;
  auto h = r.Digits(2);
  if (!h || !r.Take(':')) return std::nullopt;
  auto m = r.Digits(2);
  if (!m) return std::nullopt;
  hour = *h;
  minute = *m;
  if (r.Take(':')) {
    auto s = r.Digits(2);
    if (!s) return std::nullopt;
    second = *s;
  } else if (rfc) {
    return std::nullopt;
  }
  // Second 60 is rejected, so leap seconds cannot be written.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  if (r.Take('.')) {
    int count = 0;
    while (!r.AtEnd() && r.text[r.pos] >= '0' && r.text[r.pos] <= '9') {
      // Digits after the ninth are read but dropped, which truncates rather than rounds.
      if (count < 9) nanos = nanos * 10 + (r.text[r.pos] - '0');
      ++count;
      ++r.pos;
    }
    if (count == 0) return std::nullopt;
    // Scales to nanoseconds: ".5" gives 500000000.
    for (int i = count; i < 9; ++i) nanos *= 10;
  }
  if (r.Take('Z')) {
    offset = 0;
  } else if (!r.AtEnd() && (r.text[r.pos] == '+' || r.text[r.pos] == '-')) {
    const bool negative = r.text[r.pos] == '-';
    ++r.pos;
    auto oh = r.Digits(2);
    if (!oh || !r.Take(':')) return std::nullopt;
    auto om = r.Digits(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = static_cast<std::int32_t>((*oh * 60 + *om) * 60) * (negative ? -1 : 1);
  } else if (rfc) {
    return std::nullopt;
  }
  // Any trailing text makes the whole input invalid.
  if (!r.AtEnd()) return std::nullopt;
  return RecordTime::FromCivil(static_cast<int>(*year), *month, *day, hour, minute, second, nanos,
                               offset);
}

}  // namespace

RecordTime RecordTime::Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  std::int64_t seconds = ns / 1000000000;
  std::int64_t nanos = ns % 1000000000;
  // Before 1970 the remainder is negative; this moves it into 0..999999999 by borrowing one
  // second.
  if (nanos < 0) {
    nanos += 1000000000;
    --seconds;
  }
  return FromUnix(seconds, static_cast<std::int32_t>(nanos), LocalOffsetAt(seconds));
}

RecordTime RecordTime::FromUnix(std::int64_t unix_seconds, std::int32_t nanos,
                                std::int32_t offset_seconds) {
  RecordTime t;
  t.unix_seconds_ = unix_seconds;
  t.nanos_ = nanos;
  t.offset_seconds_ = offset_seconds;
  return t;
}

// The offset is subtracted from the local wall time to get the instant: 01:00 at +01:00 is 00:00
// UTC.
RecordTime RecordTime::FromCivil(int year, int month, int day, int hour, int minute, int second,
                                 std::int32_t nanos, std::int32_t offset_seconds) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  return FromUnix(local - offset_seconds, nanos, offset_seconds);
}

// The offset plays no part, so a zero time with any offset counts as zero.
bool RecordTime::IsZero() const { return unix_seconds_ == kZeroUnixSeconds && nanos_ == 0; }

// Writes the local zone's offset at that instant rather than the stored offset_seconds_.
std::string RecordTime::ToStorage() const {
  if (IsZero()) return Format(*this, 0, ' ', false);
  return Format(*this, LocalOffsetAt(unix_seconds_), ' ', false);
}

// Keeps the time's own offset; the zero time is written in UTC with 'Z'.
std::string RecordTime::ToRfc3339() const {
  return Format(*this, IsZero() ? 0 : offset_seconds_, 'T', true);
}

std::optional<RecordTime> RecordTime::ParseStorage(std::string_view text) {
  return Parse(text, Strictness::kStorage);
}

std::optional<RecordTime> RecordTime::ParseRfc3339(std::string_view text) {
  return Parse(text, Strictness::kRfc3339);
}

}  // namespace model
