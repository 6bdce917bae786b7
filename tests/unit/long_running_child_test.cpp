/*
 * Tests base::LongRunningChild: starting a program found on PATH, reading its standard output and
 * error as one stream of bounded lines, and getting the raw wait status. It also covers stopping
 * the process group with a grace period, the death signal tied to the starting thread, and
 * descriptor isolation. The helpers poll: LinesUntilEnd alternates Wait and ReadLines until the
 * child has ended and its output is closed. Alive reads /proc to tell a running process from a
 * zombie or a vanished one.
 */
#include "base/long_running_child.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::LongRunningChild;
using std::chrono::milliseconds;
using testing::ElementsAre;
using testing::HasSubstr;

// Runs the script through "sh -c". A start failure is a non-fatal expectation that prints the
// error text, and the null result goes back to the caller.
std::unique_ptr<LongRunningChild> Sh(const std::string& script) {
  std::string error;
  auto child = LongRunningChild::Start("sh", {"-c", script}, error);
  EXPECT_NE(child, nullptr) << error;
  return child;
}

/// Every line the child prints until it ends (bounded by a generous limit).
std::vector<std::string> LinesUntilEnd(LongRunningChild& child) {
  std::vector<std::string> lines;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Both conditions are needed: the process can end before its output is drained, and output can
  // close before the exit is seen. Ten seconds bounds a hung child.
  while (!(child.HasEnded() && child.OutputClosed()) && std::chrono::steady_clock::now() < give_up) {
    child.Wait(-1, milliseconds(200));
    for (std::string& line : child.ReadLines()) lines.push_back(std::move(line));
  }
  return lines;
}

bool Alive(pid_t pid) {
  // The third field of /proc/<pid>/stat is the state letter. An unreadable file means the process
  // is gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The name in parentheses may itself hold spaces or ')', so the search starts from the last ')';
  // the state letter sits two characters after it.
  const std::size_t name_end = text.rfind(')');
  // A zombie ('Z') has exited and only waits to be reaped, so it counts as not alive.
  return name_end != std::string::npos && text.size() > name_end + 2 && text[name_end + 2] != 'Z';
}

// Polls every 20 ms; true once the process is gone or a zombie, false when the limit passes first.
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (Alive(pid)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

TEST(LongRunningChild, StandardOutputAndErrorArriveAsLinesAndTheStatusComesBack) {
  // Standard error joins the same line stream. A final text without a line break still arrives as
  // a line once output closes, and exit code 3 comes back in the wait status.
  auto child = Sh("echo one; echo two >&2; printf 'no line feed'; exit 3");
  EXPECT_THAT(LinesUntilEnd(*child), ElementsAre("one", "two", "no line feed"));
  const int status = child->Finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(LongRunningChild, LongLinesComeInBoundedPieces) {
  // 10000 bytes with no break except the last: the reader must cut them into pieces no longer than
  // kMaxLineBytes, and the break itself is not counted.
  auto child = Sh("head -c 10000 /dev/zero | tr '\\0' x; echo");
  const std::vector<std::string> lines = LinesUntilEnd(*child);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), LongRunningChild::kMaxLineBytes);
  EXPECT_EQ(lines[0].size() + lines[1].size() + lines[2].size(), 10000u);
  child->Finish();
}

TEST(LongRunningChild, MissingProgramAndFailedExecAreReportedNotStarted) {
  std::string error;
  // A name not on PATH fails before anything runs, and the error says so.
  EXPECT_EQ(LongRunningChild::Start("no-such-program-tarn", {}, error), nullptr);
  EXPECT_THAT(error, HasSubstr("not found on PATH"));
  error.clear();
  // A file that exists but is not executable fails at exec; the error names the path, and no child
  // object is returned.
  EXPECT_EQ(LongRunningChild::Start("/etc/hostname", {}, error), nullptr);  // not executable
  EXPECT_THAT(error, HasSubstr("/etc/hostname"));
}

TEST(LongRunningChild, StopEndsTheWholeGroupAndGivesUpWaitingAfterTheGrace) {
  // The shell ignores SIGTERM, so only the SIGKILL after the grace ends it; its own child
  // (a sleep in the same group) must go too.
  auto child = Sh("trap '' TERM; sleep 300 & echo $!; wait");
  std::vector<std::string> lines;
  while (lines.empty()) {
    child->Wait(-1, milliseconds(200));
    lines = child->ReadLines();
  }
  // The shell printed "$!", the background sleep's pid, as its first line.
  const pid_t grandchild = std::stoi(lines[0]);
  const auto before = std::chrono::steady_clock::now();
  // Stop must wait out the full grace, since SIGTERM is ignored, then use SIGKILL; the returned
  // status shows which signal ended it.
  const int status = child->Stop(milliseconds(300));
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(300));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The sleep shares the shell's process group, so the group kill ends it too; it is polled
  // because this process does not reap it.
  EXPECT_TRUE(EndsWithin(grandchild, std::chrono::seconds(5)));
}

TEST(LongRunningChild, GetsSigtermWhenTheThreadThatStartedItEnds) {
  std::unique_ptr<LongRunningChild> child;
  std::thread starter([&] {
    std::string error;
    // The child is started and owned on a thread that finishes at once.
    child = LongRunningChild::Start("sleep", {"300"}, error);
    ASSERT_NE(child, nullptr) << error;
  });
  starter.join();
  ASSERT_NE(child, nullptr);
  // Nobody stops it here: what ends it is the kernel, as its starting thread has gone.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!child->HasEnded() && std::chrono::steady_clock::now() < give_up) child->Wait(-1, milliseconds(200));
  const int status = child->Finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  // SIGTERM, not a normal exit, shows the kernel signalled the child when its starting thread
  // ended.
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(LongRunningChild, KeepsNoDescriptorOfThisProcess) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // not close-on-exec: must still not reach the child
  // ls lists its own open descriptors, so any descriptor inherited from this process would add a
  // line.
  auto child = Sh("ls /proc/self/fd");
  std::vector<std::string> lines = LinesUntilEnd(*child);
  child->Finish();
  ::close(fds[0]);
  ::close(fds[1]);
  // 0, 1, 2 and the descriptor ls opened to list the directory.
  EXPECT_LE(lines.size(), 4u) << testing::PrintToString(lines);
}

}  // namespace
