/*
 * Tests RestartBackoff's sequence of waits and SvnserveSupervisor. The supervisor runs a
 * SupervisedCommand in the background, sends the child's output and its start, exit and stop
 * events to a report sink, and restarts the child after backoff waits. Stop or destruction ends
 * the child. Reports collects the lines under a mutex because the sink is called from outside the
 * test thread.
 */
#include "app/hosting/svnserve_supervisor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/hosting/restart_backoff.h"

namespace {

using hosting::RestartBackoff;
using hosting::SupervisedCommand;
using hosting::SvnserveSupervisor;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::Contains;
using testing::HasSubstr;

TEST(RestartBackoff, DoublesUpToTheLongestAndStartsOverAfterAHealthyRun) {
  // Runs of 10 ms give waits of 1, 2, 4 and 8 s, then stay at the 8 s cap. A 60 s run resets the
  // next wait to 1 s, and a short run after that doubles it to 2 s.
  RestartBackoff backoff(seconds(1), seconds(8), seconds(60));
  std::vector<long> waits;
  for (int i = 0; i < 6; ++i) waits.push_back(backoff.After(milliseconds(10)).count());
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 8000, 8000}));
  EXPECT_EQ(backoff.After(seconds(60)).count(), 1000);
  EXPECT_EQ(backoff.After(milliseconds(0)).count(), 2000);
}

/// Collects the supervisor's report lines; safe from its thread and the test's.
class Reports {
 public:
  hosting::SupervisorReport Sink() {
    return [this](global::LogLevel level, const std::string& line) {
      std::lock_guard lock(mutex_);
      // Each line is prefixed with the level name, for example "error: cannot bind".
      lines_.push_back(std::string(global::LogLevelName(level)) + ": " + line);
    };
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  /// Waits (generously) until `count` lines hold `text`.
  bool WaitFor(const std::string& text, std::size_t count = 1) {
    const auto give_up = std::chrono::steady_clock::now() + seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
      // Polls every 10 ms for up to 10 s.
      if (Count(text) >= count) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  std::size_t Count(const std::string& text) {
    std::size_t n = 0;
    // The comparison result adds 0 or 1 to the count.
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(SvnserveSupervisor, PassesOnOutputAndRestartsAfterTheBackoff) {
  Reports reports;
  {
    // The command fails at once each time, so three start reports mean two restarts, after waits
    // of 0.05 s and then 0.1 s. Leaving the block destroys the supervisor before the lines are
    // read.
    SvnserveSupervisor supervisor(SupervisedCommand{"sh", {"-c", "echo cannot bind >&2; exit 1"}, "test"},
                                  reports.Sink(), RestartBackoff(milliseconds(50), milliseconds(400)));
    ASSERT_TRUE(reports.WaitFor("已启动", 3));
  }
  const std::vector<std::string> lines = reports.Lines();
  // The child's stderr line is passed on at error level.
  EXPECT_THAT(lines, Contains("error: cannot bind"));
  EXPECT_THAT(lines, Contains(HasSubstr("已退出（退出状态 1")));
  EXPECT_THAT(lines, Contains(HasSubstr("0.1 秒后重新启动")));  // the second wait: doubled
}

TEST(SvnserveSupervisor, AMissingProgramIsRetriedWithBackoffNotInALoop) {
  Reports reports;
  SvnserveSupervisor supervisor(SupervisedCommand{"no-such-svnserve-tarn", {}, "test"}, reports.Sink(),
                                RestartBackoff(milliseconds(100), milliseconds(200)));
  ASSERT_TRUE(reports.WaitFor("无法启动", 2));
  std::this_thread::sleep_for(milliseconds(500));
  supervisor.Stop();
  // 0, 0.1, 0.3, 0.5 s and so on: a loop without waiting would have made thousands.
  EXPECT_LE(reports.Count("无法启动"), 8u);
  // The report for a missing program names the PATH lookup that failed.
  EXPECT_THAT(reports.Lines(), Contains(HasSubstr("not found on PATH")));
}

TEST(SvnserveSupervisor, StopEndsARunningServerWithSigterm) {
  Reports reports;
  SvnserveSupervisor supervisor(SupervisedCommand{"sleep", {"300"}, "test"}, reports.Sink());
  ASSERT_TRUE(reports.WaitFor("已启动"));
  supervisor.Stop();
  // Signal 15: it went at SIGTERM, not at the SIGKILL after the grace.
  EXPECT_EQ(reports.Lines().back(), "info: svnserve 已停止（被信号 15 终止）");
  supervisor.Stop();  // a second Stop is harmless
}

}  // namespace
