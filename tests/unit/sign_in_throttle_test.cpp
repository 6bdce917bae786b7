// The sign-in throttle on a clock of its own: which attempt waits how long, what a success
// clears, and that spraying names or addresses cannot grow its memory.
#include "app/service/sign_in_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using user_service::SignInThrottle;
using std::chrono::milliseconds;
using std::chrono::seconds;

const SignInThrottle::Clock::time_point kStart{seconds(1000)};

// The waits of attempts admitted one after another at `at`, all for `name` from `address`.
std::vector<long> Waits(SignInThrottle& throttle, int attempts, std::string_view name, std::string_view address,
                        SignInThrottle::Clock::time_point at = kStart) {
  std::vector<long> waits;
  for (int i = 0; i < attempts; ++i) {
    waits.push_back(std::chrono::duration_cast<milliseconds>(throttle.Admit(name, address, at)).count());
  }
  return waits;
}

TEST(SignInThrottleTest, AttemptsSentTogetherAreSpacedOutByDoublingDelaysUpToTheCap) {
  SignInThrottle throttle;
  // The fourth attempt of a name waits 250 ms after the third, then 500, 1000, ... 8000 at most;
  // each wait is counted from the turn of the attempt before.
  EXPECT_EQ(Waits(throttle, 11, "admin", "10.0.0.1"),
            (std::vector<long>{0, 0, 0, 250, 750, 1750, 3750, 7750, 15750, 23750, 31750}));
}

TEST(SignInThrottleTest, AnAttemptAfterItsTurnHasPassedRunsAtOnce) {
  SignInThrottle throttle;
  Waits(throttle, 4, "admin", "10.0.0.1");  // the fourth ran at kStart + 250 ms
  EXPECT_EQ(Waits(throttle, 1, "admin", "10.0.0.2", kStart + seconds(2)), std::vector<long>{0});
  EXPECT_EQ(Waits(throttle, 1, "admin", "10.0.0.3", kStart + seconds(2)), std::vector<long>{1000});
}

TEST(SignInThrottleTest, NamesAndAddressesCountApart) {
  SignInThrottle throttle;
  // Ten names from one address: each name is within its free failures, the address too.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Waits(throttle, 1, "n" + std::to_string(i), "10.0.0.1"), std::vector<long>{0});
  EXPECT_EQ(Waits(throttle, 2, "fresh", "10.0.0.1"), (std::vector<long>{250, 750}));
  // The same fresh name from elsewhere: its own count only (two so far, plus this one).
  EXPECT_EQ(Waits(throttle, 1, "fresh", "10.0.0.2"), std::vector<long>{0});
}

TEST(SignInThrottleTest, ASuccessClearsTheNameButTheAddressKeepsItsOtherFailures) {
  SignInThrottle throttle;
  Waits(throttle, 10, "admin", "10.0.0.1");
  throttle.Succeeded("admin", "10.0.0.1");
  const auto later = kStart + seconds(60);
  // The name starts afresh (from another address); the address had ten, one of them forgiven.
  EXPECT_EQ(Waits(throttle, 3, "admin", "10.0.0.2", later), (std::vector<long>{0, 0, 0}));
  EXPECT_EQ(Waits(throttle, 2, "other", "10.0.0.1", later), (std::vector<long>{0, 250}));
}

TEST(SignInThrottleTest, AKeyIdleLongEnoughStartsAfresh) {
  SignInThrottle throttle;
  Waits(throttle, 6, "admin", "10.0.0.1");
  EXPECT_EQ(Waits(throttle, 1, "admin", "10.0.0.1", kStart + std::chrono::minutes(20)), std::vector<long>{0});
}

TEST(SignInThrottleTest, SprayingKeysKeepsMemoryBoundedAndTheBusiestKeys) {
  SignInThrottle::Options options;
  options.capacity = 100;
  SignInThrottle throttle(options);
  Waits(throttle, 8, "target", "10.0.0.1");
  for (int i = 0; i < 5000; ++i) {
    throttle.Admit("spray" + std::to_string(i), "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), kStart);
  }
  EXPECT_LE(throttle.Size(), 2 * options.capacity);
  // The target's name kept its count: its next attempt still waits its doubled delay.
  EXPECT_GT(throttle.Admit("target", "10.0.0.9", kStart), seconds(7));
}

TEST(SignInThrottleTest, AnIPv6AddressCountsByItsNetwork) {
  EXPECT_EQ(SignInThrottle::AddressKey("2001:db8:1:2:aaaa:bbbb:cccc:dddd"), SignInThrottle::AddressKey("2001:db8:1:2::1"));
  EXPECT_NE(SignInThrottle::AddressKey("2001:db8:1:2::1"), SignInThrottle::AddressKey("2001:db8:1:3::1"));
  EXPECT_EQ(SignInThrottle::AddressKey("192.0.2.7"), "192.0.2.7");
}

}  // namespace
