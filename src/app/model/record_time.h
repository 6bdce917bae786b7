#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

/// A point in time as the records hold it: an instant with nanosecond precision together
/// with the zone offset it is shown in. The default value is the zero time
/// (0001-01-01 00:00:00 UTC), which the records use for "not set".
/// A plain value; safe to copy between threads.
class RecordTime {
 public:
  RecordTime() = default;

  /// The current time in the machine's local zone.
  static RecordTime Now();
  /// The instant `unix_seconds` (+ `nanos`) shown at `offset_seconds` east of UTC.
  static RecordTime FromUnix(std::int64_t unix_seconds, std::int32_t nanos = 0,
                             std::int32_t offset_seconds = 0);
  /// A calendar time read in the zone `offset_seconds` east of UTC. No range checks.
  static RecordTime FromCivil(int year, int month, int day, int hour, int minute, int second,
                              std::int32_t nanos, std::int32_t offset_seconds);

  bool IsZero() const;
  std::int64_t UnixSeconds() const { return unix_seconds_; }
  std::int32_t Nanos() const { return nanos_; }
  std::int32_t OffsetSeconds() const { return offset_seconds_; }

  /// The database form, shown in the machine's local zone:
  /// "2024-05-01 10:20:30.5+08:00" (fraction only when non-zero, trailing zeros dropped).
  /// The zero time is written as "0001-01-01 00:00:00+00:00".
  std::string ToStorage() const;
  /// RFC 3339 in the time's own offset, up to nine fraction digits, "Z" for offset 0:
  /// "2024-05-01T10:20:30.5+08:00"; the zero time is "0001-01-01T00:00:00Z".
  std::string ToRfc3339() const;

  /// Reads the database form. Accepts what ToStorage writes, a "T" instead of the blank,
  /// a "Z" zone, and no zone at all (read as UTC, the form SQLite's own functions give).
  static std::optional<RecordTime> ParseStorage(std::string_view text);
  /// Reads RFC 3339 text strictly: "T" separator and a zone ("Z" or ±hh:mm) required.
  static std::optional<RecordTime> ParseRfc3339(std::string_view text);

  /// Same instant shown at the same offset.
  friend bool operator==(const RecordTime&, const RecordTime&) = default;
  /// Same instant, whatever the offsets.
  bool SameInstant(const RecordTime& other) const {
    return unix_seconds_ == other.unix_seconds_ && nanos_ == other.nanos_;
  }

 private:
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  std::int64_t unix_seconds_ = kZeroUnixSeconds;
  std::int32_t nanos_ = 0;
  std::int32_t offset_seconds_ = 0;
};

}  // namespace model
