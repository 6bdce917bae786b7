// The timing of the automatic sync: on made-up times, when a burst of writes is answered
// by a run; on real threads with short delays, that runs never overlap, that a write during
// a run gets one more run, and that a failing run is not repeated by itself.
#include "app/service/auto_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/service/debounced_runs.h"

namespace {

using repo_service::AutoSync;
using repo_service::DebouncedRuns;
using std::chrono::milliseconds;

const DebouncedRuns::TimePoint kStart{std::chrono::seconds(1000)};

TEST(DebouncedRunsTest, ABurstOfWritesGivesOneRunADelayAfterItsLastWrite) {
  DebouncedRuns runs(milliseconds(300), milliseconds(3000));
  EXPECT_EQ(runs.Due(), std::nullopt) << "no write, no run";
  for (int i = 0; i < 5; ++i) runs.Written(kStart + milliseconds(100 * i));
  EXPECT_EQ(runs.Due(), kStart + milliseconds(700));
  EXPECT_FALSE(runs.TryStart(kStart + milliseconds(699)));
  EXPECT_TRUE(runs.TryStart(kStart + milliseconds(700)));
  EXPECT_FALSE(runs.TryStart(kStart + milliseconds(2000))) << "the burst is answered once";
  runs.Finished();
  EXPECT_EQ(runs.Due(), std::nullopt);
}

TEST(DebouncedRunsTest, WritesThatNeverPauseAreAnsweredAfterTheLongestWait) {
  DebouncedRuns runs(milliseconds(300), milliseconds(3000));
  for (int i = 0; i <= 40; ++i) runs.Written(kStart + milliseconds(200 * i));
  EXPECT_EQ(runs.Due(), kStart + milliseconds(3000));
}

TEST(DebouncedRunsTest, AWriteDuringARunGivesExactlyOneRunAfterIt) {
  DebouncedRuns runs(milliseconds(300), milliseconds(3000));
  runs.Written(kStart);
  ASSERT_TRUE(runs.TryStart(kStart + milliseconds(300)));
  runs.Written(kStart + milliseconds(400));
  runs.Written(kStart + milliseconds(500));
  EXPECT_EQ(runs.Due(), std::nullopt) << "never two at once";
  EXPECT_FALSE(runs.TryStart(kStart + milliseconds(5000)));
  runs.Finished();
  EXPECT_EQ(runs.Due(), kStart + milliseconds(800));
  EXPECT_TRUE(runs.TryStart(kStart + milliseconds(5000)));
  runs.Finished();
  EXPECT_EQ(runs.Due(), std::nullopt);
}

// Runs each job on a thread of its own, as a pool with free threads would, so that only
// AutoSync can keep two jobs from overlapping.
struct ThreadPerJob {
  std::vector<std::thread> threads;
  ~ThreadPerJob() {
    for (auto& thread : threads) thread.join();
  }
  AutoSync::Post Post() {
    return [this](std::function<void()> job) { threads.emplace_back(std::move(job)); };
  }
};

template <class Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

TEST(AutoSyncTest, RunsNeverOverlapAndAWriteDuringARunLeadsToOneMore) {
  std::atomic<int> started{0}, finished{0}, running{0}, most_at_once{0};
  std::atomic<bool> release{false};
  ThreadPerJob pool;  // after what its jobs touch, so it joins them first
  {
    AutoSync sync(milliseconds(20), pool.Post(), [&] {
      const int now = ++running;
      most_at_once = std::max(most_at_once.load(), now);
      ++started;
      while (!release) std::this_thread::sleep_for(milliseconds(1));
      --running;
      ++finished;
    });
    for (int i = 0; i < 10; ++i) sync.Written();
    ASSERT_TRUE(WaitFor([&] { return started == 1; }));
    // Writes while the first run waits: one more run once it ends, never a second at once.
    for (int i = 0; i < 10; ++i) sync.Written();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(started, 1);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return finished == 2; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(started, 2) << "the burst during the run is answered once";
  }
  EXPECT_EQ(most_at_once, 1);
}

TEST(AutoSyncTest, AFailedRunIsNotRepeatedUntilTheNextWrite) {
  std::atomic<int> runs{0};
  ThreadPerJob pool;
  AutoSync sync(milliseconds(10), pool.Post(), [&] {
    ++runs;
    throw std::runtime_error("svnauthz refused the file");
  });
  sync.Written();
  ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(runs, 1);
  sync.Written();
  ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
}

TEST(AutoSyncTest, NothingIsHandedOverAfterStop) {
  std::atomic<int> posted{0};
  AutoSync sync(milliseconds(10), [&](std::function<void()>) { ++posted; }, [] {});
  sync.Stop();
  sync.Written();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(posted, 0);
}

}  // namespace
