/*
 * Tests base::RunProcess, which runs a program with an argument list, optional stdin text and
 * ProcessLimits, and returns a ProcessResult. The result holds the outcome, exit status, stdout,
 * stderr and any start error. The tests cover how the child ended, large input fed and drained at
 * the same time, arguments passed without a shell, programs that cannot start, and timeouts that
 * kill the whole process group. They also cover output bounds, the child's isolation (descriptors,
 * session, signals), cleanup of descriptors and children, and use from many threads. The helpers
 * read /proc, so the tests assume Linux.
 */
#include "base/subprocess.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::ProcessLimits;
using base::ProcessOutcome;
using base::ProcessResult;
using base::RunProcess;
using std::chrono::milliseconds;
using testing::Each;
using testing::StartsWith;

// Runs the script through sh -c with no input, for tests that need $$, background jobs or
// redirection.
ProcessResult Sh(const std::string& script, const ProcessLimits& limits = {}) {
  return RunProcess("sh", {"-c", script}, {}, limits);
}

// Sets only the timeout; every other limit keeps its default.
ProcessLimits WithTimeout(milliseconds timeout) {
  ProcessLimits limits;
  limits.timeout = timeout;
  return limits;
}

/// Input whose bytes differ from their neighbours, so that lost or reordered chunks show.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string text(size, '\0');
  // Byte i is (i*31 + seed) % 251. Because 251 is prime and 31 is not a multiple of it,
  // neighbouring bytes always differ, for example 7, 38, 69 for seed 7. The text also contains NUL
  // bytes.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 31 + seed) % 251);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, and a last line without one still counts, so "a\n" and "a" both
  // give one line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// True once `pid` no longer runs (gone, or a zombie waiting for its new parent).
bool EndsSoon(pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // The stat file can no longer be read once the process is gone and reaped.
    if (!std::getline(stat, text)) return true;
    // The command name sits in parentheses and may itself hold blanks or ')'. The state letter
    // follows the last ") ", and Z means zombie.
    const std::size_t name_end = text.rfind(')');
    if (name_end != std::string::npos && text.compare(name_end, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  // The descriptor that the iterator itself opens is counted too. It appears in every count taken
  // this way, so comparisons between counts cancel it out.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SubprocessTest, ReportsHowTheChildEnded) {
  struct Case {
    std::string script;
    ProcessOutcome outcome;
    int exit_status;
  };
  const Case cases[] = {
      {"exit 0", ProcessOutcome::kExited, 0},
      {"exit 1", ProcessOutcome::kExited, 1},
      {"exit 3", ProcessOutcome::kExited, 3},
      {"kill -TERM $$", ProcessOutcome::kSignaled, -1},
  };
  // The shell killing itself gives kSignaled with exit_status -1. Succeeded() is true only for
  // exit 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProcessResult result = Sh(c.script);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.Succeeded(), c.exit_status == 0);
    EXPECT_EQ(result.start_error, "");
  }
}

TEST(SubprocessTest, FeedsInputToTheChild) {
  const std::string big = Pattern(1024 * 1024, 7);
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string input;
    std::string output;
  };
  // In the last two cases the child closes its stdin while input is still being written.
  // RunProcess must still report success with the output that was produced.
  const Case cases[] = {
      {"small", "cat", {}, "hello\nworld", "hello\nworld"},
      {"empty input closes stdin at once", "cat", {}, "", ""},
      // Larger than any pipe buffer in both directions: only concurrent reading and
      // writing gets through.
      {"1 MiB in and out", "cat", {}, big, big},
      {"child never reads", "true", {}, big, ""},
      {"child stops reading early", "head", {"-c", "10"}, big, big.substr(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 10 s limit turns a deadlock, such as writing all input before reading any output, into a
    // failure instead of a hang.
    const ProcessResult result = RunProcess(c.program, c.args, c.input, WithTimeout(milliseconds(10000)));
    EXPECT_TRUE(result.Succeeded()) << static_cast<int>(result.outcome) << " " << result.error_output;
    EXPECT_EQ(result.output.size(), c.output.size());
    // EXPECT_TRUE on == keeps a failure from printing two 1 MiB strings. The size check above
    // gives the readable clue.
    EXPECT_TRUE(result.output == c.output);
  }
}

TEST(SubprocessTest, PassesEachArgumentUnchanged) {
  const std::string tricky = "a b  'c' \"d\"; echo e $(echo f) `echo g` * $HOME \\ \n|&>";
  // printf with "%s" prints its argument verbatim, so any shell interpretation of quotes, $,
  // backquotes or globbing would change the output.
  EXPECT_EQ(RunProcess("printf", {"%s", tricky}).output, tricky);
  // Empty arguments stay arguments; each one arrives alone.
  EXPECT_EQ(RunProcess("sh", {"-c", "printf '[%s]' \"$@\"", "sh", "", "x y", "'q'"}).output, "[][x y]['q']");
}

TEST(SubprocessTest, ReportsProgramsThatCannotStart) {
  // Executable but not a program: a shell would run it, exec must refuse it.
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("tarn-subprocess-test-" + std::to_string(::getpid()));
  // The script has no "#!" line, so the kernel's exec refuses it even though it is executable.
  std::ofstream(script) << "echo ran\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  // The list covers an unknown name on PATH, a missing absolute path, a non-executable file, a
  // directory, an empty name and the script. Each one must fail before any output.
  const std::vector<std::string> programs = {"tarn-no-such-program", "/nonexistent/tarn", "/etc/passwd",
                                             "/tmp", "", script.string()};
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const ProcessResult result = RunProcess(program, {"x"});
    EXPECT_EQ(result.outcome, ProcessOutcome::kNotStarted);
    EXPECT_NE(result.start_error, "");
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(result.Succeeded());
  }
  std::filesystem::remove(script);
}

TEST(SubprocessTest, KillsTheWholeGroupAtTheTimeLimit) {
  auto start = std::chrono::steady_clock::now();
  // A 200 ms limit on a 30 s sleep must give kTimedOut well before 3 s.
  ProcessResult result = RunProcess("sleep", {"30"}, {}, WithTimeout(milliseconds(200)));
  EXPECT_EQ(result.outcome, ProcessOutcome::kTimedOut);
  EXPECT_EQ(result.exit_status, -1);
  EXPECT_LT(SecondsSince(start), 3);

  // The grandchild holds the output pipe as well; it must die with its parent.
  start = std::chrono::steady_clock::now();
  // The shell prints the background pid and then waits. The single output line gives EndsSoon the
  // grandchild's pid to check.
  result = Sh("sleep 30 & echo $!; wait", WithTimeout(milliseconds(200)));
  EXPECT_EQ(result.outcome, ProcessOutcome::kTimedOut);
  EXPECT_LT(SecondsSince(start), 3);
  ASSERT_THAT(Lines(result.output), testing::SizeIs(1));
  EXPECT_TRUE(EndsSoon(std::stoi(result.output)));
}

TEST(SubprocessTest, DoesNotWaitForWhatTheChildLeftRunning) {
  const auto start = std::chrono::steady_clock::now();
  // The shell exits with 4 while its background sleep still holds the output pipe. Finishing under
  // 3 s shows the result does not wait for that pipe to close. EndsSoon shows the leftover sleep
  // is ended instead of running for 30 s.
  const ProcessResult result = Sh("sleep 30 & echo $!; exit 4", WithTimeout(milliseconds(20000)));
  EXPECT_EQ(result.outcome, ProcessOutcome::kExited);
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_LT(SecondsSince(start), 3);
  ASSERT_THAT(Lines(result.output), testing::SizeIs(1));
  EXPECT_TRUE(EndsSoon(std::stoi(result.output)));
}

TEST(SubprocessTest, BoundsStandardOutput) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::size_t max_bytes;
    std::size_t max_lines;
    ProcessOutcome outcome;
    std::string output;  // "" when checked apart below
  };
  // 16 MiB stands for "no byte bound" in these cases. A max_lines of 0 means no line bound, as the
  // printf "abc" case with 0 lines shows. In the seq case with 4 bytes and 3 lines, "1\n2\n"
  // already fills 4 bytes, so the byte bound cuts first.
  constexpr std::size_t kUnbounded = 16 * 1024 * 1024;
  const Case cases[] = {
      {"yes", {}, 1000, 0, ProcessOutcome::kOutputLimit, ""},
      {"yes", {}, kUnbounded, 5, ProcessOutcome::kOutputLimit, "y\ny\ny\ny\ny\n"},
      {"seq", {"1", "100000"}, kUnbounded, 3, ProcessOutcome::kOutputLimit, "1\n2\n3\n"},
      {"seq", {"1", "100000"}, 4, 3, ProcessOutcome::kOutputLimit, "1\n2\n"},
      // Reaching a bound exactly is no excess.
      {"printf", {"abc"}, 3, 0, ProcessOutcome::kExited, "abc"},
      {"printf", {"a\\nb"}, kUnbounded, 2, ProcessOutcome::kExited, "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.max_bytes) + " " + std::to_string(c.max_lines));
    ProcessLimits limits = WithTimeout(milliseconds(10000));
    limits.max_output_bytes = c.max_bytes;
    limits.max_output_lines = c.max_lines;
    const ProcessResult result = RunProcess(c.program, c.args, {}, limits);
    EXPECT_EQ(result.outcome, c.outcome);
    if (!c.output.empty()) {
      EXPECT_EQ(result.output, c.output);
    } else {
      // Cases with empty expected output must stop at exactly max_bytes with only "y" lines. For
      // 1000 bytes that is 500 lines of "y\n".
      ASSERT_EQ(result.output.size(), c.max_bytes);
      EXPECT_THAT(Lines(result.output), Each(std::string("y")));
    }
  }
}

TEST(SubprocessTest, KeepsStandardErrorApartAndBounded) {
  ProcessResult result = Sh("echo out; echo err >&2; exit 2");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.output, "out\n");
  EXPECT_EQ(result.error_output, "err\n");

  // Too much on stderr is dropped, not a reason to stop the child.
  ProcessLimits limits;
  limits.max_error_bytes = 100;
  // 200000 bytes of 'e' reach stderr, but only the first 100 are kept. The child still runs to
  // "done" and exits 0.
  result = Sh("head -c 200000 /dev/zero | tr '\\0' e >&2; echo done", limits);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "done\n");
  EXPECT_EQ(result.error_output, std::string(100, 'e'));
}

TEST(SubprocessTest, ChildRunsAloneWithOnlyItsPipes) {
  // A descriptor without close-on-exec, as sockets accepted by Asio are.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // $$ is the shell's own pid, so the glob lists the shell's descriptors. Only its three standard
  // descriptors may remain, each one a pipe.
  ProcessResult result = Sh("for f in /proc/$$/fd/*; do readlink \"$f\"; done");
  ::close(stray);
  const std::vector<std::string> targets = Lines(result.output);
  EXPECT_THAT(targets, testing::SizeIs(3)) << result.output;
  EXPECT_THAT(targets, Each(StartsWith("pipe:")));

  // Own session and process group, no terminal: fields pid, pgrp, session and tty_nr.
  result = RunProcess("cat", {"/proc/self/stat"});
  // Parsing starts two characters past the last ')' to skip ") " after the command name. The
  // fields then read are state, parent pid, process group, session and tty_nr. std::stol on the
  // whole text reads the leading pid.
  std::istringstream stat(result.output.substr(result.output.rfind(')') + 2));
  std::string state;
  long parent = 0, group = 0, session = 0, tty = 0;
  stat >> state >> parent >> group >> session >> tty;
  const long pid = std::stol(result.output);
  EXPECT_EQ(group, pid);
  EXPECT_EQ(session, pid);
  // tty_nr 0 means the child has no controlling terminal.
  EXPECT_EQ(tty, 0);

  // This process ignores SIGPIPE now; the child must not inherit that, nor blocked signals.
  result = RunProcess("cat", {"/proc/self/status"});
  std::string blocked, ignored;
  for (const std::string& line : Lines(result.output)) {
    // SigBlk and SigIgn hold hex masks in which bit (n - 1) stands for signal n.
    if (line.rfind("SigBlk:", 0) == 0) blocked = line.substr(7);
    if (line.rfind("SigIgn:", 0) == 0) ignored = line.substr(7);
  }
  // Checked first so that stoull never runs on an empty string.
  ASSERT_NE(ignored, "");
  EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u);
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(SubprocessTest, LeavesNoDescriptorOrChildBehind) {
  // Called once before the baseline so that anything the first call opens and keeps is already
  // counted in it.
  RunProcess("true", {});
  const std::size_t before = OpenDescriptorCount();
  ProcessLimits small = WithTimeout(milliseconds(50));
  small.max_output_bytes = 10;
  // Each round goes through every path: normal exit, failed start, large input, unread input,
  // output limit, timeout and a leftover background child.
  for (int round = 0; round < 3; ++round) {
    RunProcess("true", {});
    RunProcess("tarn-no-such-program", {});
    RunProcess("cat", {}, Pattern(200000, 1));
    RunProcess("true", {}, Pattern(200000, 2));
    RunProcess("yes", {}, {}, small);
    RunProcess("sleep", {"5"}, {}, small);
    Sh("sleep 5 & exit 0");
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  errno = 0;
  // With WNOHANG, waitpid returns -1 with ECHILD only when this process has no children left. A
  // live child or an unreaped one would give 0 or a pid instead.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);  // every child was reaped
}

TEST(SubprocessTest, RunsFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 16; ++t) {
    threads.emplace_back([t] {
      for (unsigned run = 0; run < 3; ++run) {
        // Sizes and seeds differ for every thread and run, for example 102001 bytes with seed 7
        // for thread 2, run 1. Output that crossed between threads' pipes would therefore not
        // match.
        const std::string input = Pattern(100000 + t * 1000 + run, t * 3 + run);
        const ProcessResult echoed = RunProcess("cat", {}, input);
        EXPECT_TRUE(echoed.Succeeded());
        EXPECT_TRUE(echoed.output == input) << "thread " << t << " run " << run;
        // Exit codes cycle through 0 to 6 across threads, so a result handed to the wrong caller
        // shows up as a mismatch.
        const ProcessResult status = Sh("exit " + std::to_string((t + run) % 7));
        EXPECT_EQ(status.outcome, ProcessOutcome::kExited);
        EXPECT_EQ(status.exit_status, static_cast<int>((t + run) % 7));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
