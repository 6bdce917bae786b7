#include "app/utils/session_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using utils::SessionCodec;
using Map = std::map<std::string, std::string>;

const std::string kHashKey = "0123456789abcdef0123456789abcdef";
const std::string kBlockKey = "fedcba9876543210fedcba9876543210";
constexpr std::int64_t kNow = 1767225600;  // 2026-01-01T00:00:00Z
constexpr std::string_view kCookie = "tarnsession";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const Map kUserMap = {
    {"userLoginInfo", R"({"ID":1,"user_name":"张三","password":"p@ss \"quoted\""})"},
    {"other", ""},
};

class SessionCodecTest : public testing::Test {
 protected:
  std::optional<Map> Open(std::string_view value, std::int64_t now = kNow,
                          std::string_view cookie = kCookie) {
    error_.clear();
    return codec_.Decode(cookie, value, now, &error_);
  }

  SessionCodec codec_{kHashKey, kBlockKey};
  std::string error_;
};

TEST_F(SessionCodecTest, RoundTripsMaps) {
  for (const Map& values : {kUserMap, Map{}}) {
    const std::optional<std::string> sealed = codec_.Encode(kCookie, values, kNow);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->find_first_not_of(kAlphabet), std::string::npos) << *sealed;
    EXPECT_EQ(Open(*sealed), values) << error_;
  }
}

TEST_F(SessionCodecTest, FreshIvMakesEachEncodingDifferent) {
  const std::string first = *codec_.Encode(kCookie, kUserMap, kNow);
  const std::string second = *codec_.Encode(kCookie, kUserMap, kNow);
  EXPECT_NE(first, second);
  // Same plaintext under different IVs: the ciphertexts differ too, not only the IV.
  EXPECT_NE(first.substr(40, 40), second.substr(40, 40));
}

TEST_F(SessionCodecTest, RefusesAnyChangedCharacter) {
  // Three plaintext lengths in a row give every length modulo 3, so the final base64
  // character carries 0, 2 and 4 unused bits in turn.
  for (const std::string value : {"a", "ab", "abc"}) {
    const std::string sealed = *codec_.Encode(kCookie, {{"k", value}}, kNow);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
      // Flipping the lowest bit of a character keeps the value decodable, so the MAC
      // (or, for unused bits of the final character, the strict decoder) must catch it.
      std::string tampered = sealed;
      tampered[i] = kAlphabet[kAlphabet.find(sealed[i]) ^ 1];
      EXPECT_FALSE(Open(tampered).has_value()) << value << " position " << i;
    }
    EXPECT_FALSE(Open(sealed.substr(0, sealed.size() - 1)).has_value());
    EXPECT_FALSE(Open(sealed + "A").has_value());
    EXPECT_FALSE(Open(sealed + "AA").has_value());
  }
}

TEST_F(SessionCodecTest, RefusesOtherKeysAndOtherCookieName) {
  const std::string sealed = *codec_.Encode(kCookie, kUserMap, kNow);
  const SessionCodec other_hash{"11111111111111111111111111111111", kBlockKey};
  const SessionCodec other_block{kHashKey, "22222222222222222222222222222222"};
  std::string error;
  EXPECT_FALSE(other_hash.Decode(kCookie, sealed, kNow, &error).has_value());
  EXPECT_EQ(error, "authentication failed");
  // Same hash key but another block key: authentic, yet the plaintext is noise.
  EXPECT_FALSE(other_block.Decode(kCookie, sealed, kNow, &error).has_value());
  EXPECT_EQ(error, "value does not hold a map of strings");

  EXPECT_FALSE(Open(sealed, kNow, "othersession").has_value());
  EXPECT_EQ(error_, "authentication failed");
  EXPECT_FALSE(Open(sealed, kNow, "tarnsessio").has_value());
}

TEST_F(SessionCodecTest, AgeLimitIsThirtyDays) {
  const std::string sealed = *codec_.Encode(kCookie, kUserMap, kNow);
  EXPECT_TRUE(Open(sealed, kNow + 2592000).has_value()) << error_;
  EXPECT_FALSE(Open(sealed, kNow + 2592001).has_value());
  EXPECT_EQ(error_, "value has expired");
  // A clock that went back a little must not sign everybody out.
  EXPECT_TRUE(Open(sealed, kNow - 60).has_value()) << error_;
}

TEST_F(SessionCodecTest, RefusesGarbage) {
  for (std::string_view garbage :
       {std::string_view(""), std::string_view("A"), std::string_view("not base64!"),
        std::string_view("abc="), std::string_view("a+b/"),
        std::string_view("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")}) {
    EXPECT_FALSE(Open(garbage).has_value()) << garbage;
    EXPECT_FALSE(error_.empty()) << garbage;
  }
  // A null error pointer is allowed.
  EXPECT_FALSE(codec_.Decode(kCookie, "", kNow, nullptr).has_value());
}

TEST_F(SessionCodecTest, NeverWritesMoreThan4096Bytes) {
  // Find the largest value that still fits, then show one byte more is refused.
  std::size_t fits = 0;
  for (std::size_t size = 2900; size < 3200; ++size) {
    const auto sealed = codec_.Encode(kCookie, {{"k", std::string(size, 'x')}}, kNow);
    if (!sealed) break;
    EXPECT_LE(sealed->size(), SessionCodec::kMaxEncodedSize);
    fits = size;
  }
  ASSERT_GT(fits, 2900u);
  const auto largest = codec_.Encode(kCookie, {{"k", std::string(fits, 'x')}}, kNow);
  ASSERT_TRUE(largest.has_value());
  EXPECT_GE(largest->size(), SessionCodec::kMaxEncodedSize - 3);
  EXPECT_EQ(Open(*largest)->at("k").size(), fits);
  EXPECT_FALSE(codec_.Encode(kCookie, {{"k", std::string(fits + 1, 'x')}}, kNow).has_value());
  EXPECT_FALSE(codec_.Encode(kCookie, {{"k", std::string(10000, 'x')}}, kNow).has_value());
}

TEST(SessionCodecKeys, MustBe32Bytes) {
  EXPECT_THROW(SessionCodec(kHashKey.substr(1), kBlockKey), std::invalid_argument);
  EXPECT_THROW(SessionCodec(kHashKey, kBlockKey + "x"), std::invalid_argument);
  EXPECT_THROW(SessionCodec("", ""), std::invalid_argument);
  EXPECT_NO_THROW(SessionCodec(kHashKey, kBlockKey));
}

}  // namespace
