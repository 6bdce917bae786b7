/*
 * Tests RecordTime. These tests cover its zero value, its storage text, which is written in the
 * local zone with a trimmed fraction, and its RFC 3339 output. They also cover a parser that
 * accepts several storage forms and an RFC 3339 parser that rejects anything malformed. ScopedZone
 * pins the process time zone through TZ so the local-zone results can be predicted.
 */
#include "app/model/record_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using model::RecordTime;

/// Runs the test body in a fixed local zone (POSIX rule, no zone database needed) and
/// puts the previous zone back afterwards.
class ScopedZone {
 public:
  explicit ScopedZone(const char* rule) {
    // The old value is kept only when TZ was set, so the destructor can tell "unset" from "set".
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", rule, 1);
    // tzset makes the C library re-read TZ; without it the new zone would not take effect.
    tzset();
  }
  ~ScopedZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // An empty value means TZ was unset before and must be removed again.
  std::optional<std::string> previous_;
};

TEST(RecordTime, ZeroTimeIsDefaultAndHasFixedForms) {
  RecordTime zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.ToRfc3339(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.ToStorage(), "0001-01-01 00:00:00+00:00");
  EXPECT_FALSE(RecordTime::Now().IsZero());
}

TEST(RecordTime, StorageIsLocalZoneWithTrimmedFraction) {
  ScopedZone zone("TST-8");  // eight hours east of UTC
  struct Case {
    std::int32_t nanos;
    const char* storage;
    const char* rfc3339_utc;
  } cases[] = {
      {0, "2024-05-01 10:20:30+08:00", "2024-05-01T02:20:30Z"},
      {500000000, "2024-05-01 10:20:30.5+08:00", "2024-05-01T02:20:30.5Z"},
      {123456789, "2024-05-01 10:20:30.123456789+08:00", "2024-05-01T02:20:30.123456789Z"},
      {1000, "2024-05-01 10:20:30.000001+08:00", "2024-05-01T02:20:30.000001Z"},
  };
  for (const auto& c : cases) {
    // The time is built at offset 0, that is 02:20:30 UTC. Eight hours later it reads
    // 10:20:30+08:00 in storage. The fraction is trimmed: 500000000 ns becomes ".5" and 1000 ns
    // becomes ".000001".
    const RecordTime t = RecordTime::FromCivil(2024, 5, 1, 2, 20, 30, c.nanos, 0);
    EXPECT_EQ(t.ToStorage(), c.storage);
    EXPECT_EQ(t.ToRfc3339(), c.rfc3339_utc);
    auto back = RecordTime::ParseStorage(c.storage);
    ASSERT_TRUE(back.has_value()) << c.storage;
    // The parsed value carries +08:00 while t was built at offset 0, so the test compares instants
    // rather than fields.
    EXPECT_TRUE(back->SameInstant(t)) << c.storage;
    EXPECT_EQ(back->OffsetSeconds(), 8 * 3600);
  }
}

TEST(RecordTime, NowKeepsLocalOffsetInJson) {
  ScopedZone zone("TST-8");
  const std::string json = RecordTime::Now().ToRfc3339();
  EXPECT_EQ(json.substr(json.size() - 6), "+08:00") << json;
  // The nested zone is undone first, restoring TST-8, before the outer one restores the original
  // TZ.
  ScopedZone utc("UTC0");
  const std::string utc_json = RecordTime::Now().ToRfc3339();
  EXPECT_EQ(utc_json.back(), 'Z') << utc_json;
}

TEST(RecordTime, StorageParserToleratesSqliteForms) {
  const RecordTime expected = RecordTime::FromCivil(2024, 5, 1, 10, 20, 30, 0, 0);
  // These forms use a space or T as the separator, with Z, +00:00 or no offset. The text without
  // an offset must match the UTC instant in whatever zone the test runs.
  for (const char* text : {"2024-05-01 10:20:30", "2024-05-01T10:20:30Z", "2024-05-01 10:20:30+00:00",
                           "2024-05-01T10:20:30"}) {
    auto parsed = RecordTime::ParseStorage(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_TRUE(parsed->SameInstant(expected)) << text;
  }
  auto negative = RecordTime::ParseStorage("2024-05-01 10:20:30-05:30");
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(negative->OffsetSeconds(), -(5 * 3600 + 30 * 60));
  EXPECT_EQ(negative->ToRfc3339(), "2024-05-01T10:20:30-05:30");
}

TEST(RecordTime, Rfc3339ParserIsStrict) {
  auto ok = RecordTime::ParseRfc3339("2024-02-29T23:59:59.000000001+08:00");
  ASSERT_TRUE(ok.has_value());
  // The ninth fractional digit is one nanosecond.
  EXPECT_EQ(ok->Nanos(), 1);
  EXPECT_EQ(ok->ToRfc3339(), "2024-02-29T23:59:59.000000001+08:00");
  // Each string is rejected for its own reason: empty text, a space separator, a missing offset,
  // 29 February in 2023, month 13, hour 24, a dot with no digits, an offset without a colon,
  // trailing text, or text far too short.
  for (const char* bad : {"", "2024-05-01 10:20:30Z", "2024-05-01T10:20:30", "2023-02-29T00:00:00Z",
                          "2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:20:30.Z",
                          "2024-05-01T10:20:30+0800", "2024-05-01T10:20:30Zjunk", "7"}) {
    EXPECT_FALSE(RecordTime::ParseRfc3339(bad).has_value()) << bad;
  }
}

}  // namespace
