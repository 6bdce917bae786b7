/*
 * Checks ConnectionLimits, which hands out Slots bounded per address and in total, gives a place
 * back when a Slot ends, and reports pressure as either bound nears. Also checks
 * BoundForDescriptorLimit, which caps the total by the process's open-file limit.
 */
#include "http/connection_limits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <vector>

namespace {

using http::ConnectionLimits;

TEST(ConnectionLimits, BoundsEachAddressAndTheTotalAndGivesPlacesBackWhenSlotsEnd) {
  // Total bound 5, per-address bound 3, as the checks below show.
  ConnectionLimits limits(5, 3);
  std::vector<ConnectionLimits::Slot> held;
  for (int i = 0; i < 3; ++i) held.push_back(limits.TryTake("10.0.0.1"));
  for (const auto& slot : held) EXPECT_TRUE(slot);
  EXPECT_FALSE(limits.TryTake("10.0.0.1")) << "a fourth from one address";

  // Three from .1 plus .2 and .3 make 5, the total, so .4 is refused though it holds nothing.
  held.push_back(limits.TryTake("10.0.0.2"));
  held.push_back(limits.TryTake("10.0.0.3"));
  EXPECT_TRUE(held.back());
  EXPECT_FALSE(limits.TryTake("10.0.0.4")) << "a sixth in total";

  held.erase(held.begin());  // one of 10.0.0.1's ends
  ConnectionLimits::Slot again = limits.TryTake("10.0.0.1");
  EXPECT_TRUE(again);
  EXPECT_EQ(again.Address(), "10.0.0.1");

  // A moved slot holds its place once: the moved-from one gives nothing back.
  ConnectionLimits::Slot moved = std::move(again);
  // Resetting the moved-from slot releases nothing, so the total stays at 5 and .4 is still
  // refused until `moved` itself is reset.
  again = ConnectionLimits::Slot();
  EXPECT_FALSE(limits.TryTake("10.0.0.4"));
  moved = ConnectionLimits::Slot();
  EXPECT_TRUE(limits.TryTake("10.0.0.4"));
}

TEST(ConnectionLimits, PressureStartsPastThreeQuartersOfEitherBound) {
  // Total 8, per address 4: pressure starts at 4 of 4 for one address, or at 7 of 8 in total,
  // since 6 is exactly three quarters.
  ConnectionLimits limits(8, 4);
  std::vector<ConnectionLimits::Slot> held;
  for (int i = 0; i < 3; ++i) held.push_back(limits.TryTake("a"));
  EXPECT_FALSE(limits.UnderPressure("a")) << "3 of 4 is not past 3/4";
  held.push_back(limits.TryTake("a"));
  EXPECT_TRUE(limits.UnderPressure("a"));
  EXPECT_FALSE(limits.UnderPressure("b")) << "another address, total 4 of 8";
  held.push_back(limits.TryTake("b"));
  held.push_back(limits.TryTake("c"));
  EXPECT_FALSE(limits.UnderPressure("b"));
  held.push_back(limits.TryTake("d"));
  EXPECT_TRUE(limits.UnderPressure("b")) << "total 7 of 8";
  // Clearing the vector ends every slot, so both counts return to zero.
  held.clear();
  EXPECT_FALSE(limits.UnderPressure("a"));
}

TEST(ConnectionLimits, TheTotalFitsUnderTheDescriptorLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 256;
  // Only the soft limit is lowered, so it can be raised back; the saved limits are restored at the
  // end.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(http::BoundForDescriptorLimit(512), 192u);
  EXPECT_EQ(http::BoundForDescriptorLimit(100), 100u);
  lowered.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // At a soft limit of 64 the result is held at the floor of 16.
  EXPECT_EQ(http::BoundForDescriptorLimit(512), 16u) << "never below 16";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

}  // namespace
