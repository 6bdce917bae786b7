/*
 * Runs svnserve as a child on a dedicated thread and starts it again after each end, spacing the
 * starts with RestartBackoff. The constructor launches the thread in Run. Run loops: start the
 * child, pass its output lines to the report, wait for it to end or for Stop, then sleep the
 * back-off wait. Stop sets stopping_ and writes the eventfd wake_, which Sleep polls and the
 * child's Wait is given, so either one returns early. Stop then joins the thread.
 */
#include "app/hosting/svnserve_supervisor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdint>
#include <memory>

#include "base/long_running_child.h"

namespace hosting {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string Seconds(milliseconds duration) {
  char text[32];
  // Milliseconds become seconds with one decimal: 1500 ms gives "1.5".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

std::string HowItEnded(int status) {
  // A negative status falls through both tests to the unknown-status text.
  if (status >= 0 && WIFEXITED(status)) return "退出状态 " + std::to_string(WEXITSTATUS(status));
  if (status >= 0 && WIFSIGNALED(status)) return "被信号 " + std::to_string(WTERMSIG(status)) + " 终止";
  return "退出状态未知";
}

}  // namespace

void ReportToLogAndConsole(global::LogLevel level, const std::string& line) {
  global::LogInstance().Log(level, line, std::initializer_list<global::LogField>{{"process", "svnserve"}});
  // One stdio call per line, so a line never interleaves with the access log's.
  std::FILE* out = level == global::LogLevel::kInfo || level == global::LogLevel::kDebug ? stdout : stderr;
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

SvnserveSupervisor::SvnserveSupervisor(SupervisedCommand command, SupervisorReport report, RestartBackoff backoff,
                                       milliseconds stop_grace)
    : command_(std::move(command)),
      report_(std::move(report)),
      backoff_(backoff),
      stop_grace_(stop_grace),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // The thread starts last, after every member it reads has been initialised.
  thread_ = std::thread([this] { Run(); });
}

SvnserveSupervisor::~SvnserveSupervisor() { Stop(); }

void SvnserveSupervisor::Stop() {
  // stopping_ is set before the wake-up write, so the woken thread sees it and leaves its loops.
  stopping_ = true;
  const std::uint64_t one = 1;
  if (wake_.open()) (void)!::write(wake_.get(), &one, sizeof one);
  // Only the first Stop joins. A second Stop, or the destructor after Stop, finds the thread
  // unjoinable and returns.
  if (thread_.joinable()) thread_.join();
}

bool SvnserveSupervisor::Sleep(milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    // Returns true only when the full wait has elapsed. poll may return early, so the remaining
    // time is recomputed on each pass.
    if (left <= milliseconds::zero()) return true;
    pollfd fd{wake_.get(), POLLIN, 0};
    // Without an eventfd (descriptors exhausted at start-up) Stop is noticed within 100 ms.
    if (!wake_.open()) {
      ::poll(nullptr, 0, static_cast<int>(std::min<milliseconds::rep>(left.count(), 100)));
    } else {
      ::poll(&fd, 1, static_cast<int>(left.count()));
    }
  }
  return false;
}

void SvnserveSupervisor::Run() {
  while (!stopping_) {
    std::string error;
    const auto started = Clock::now();
    std::unique_ptr<base::LongRunningChild> child = base::LongRunningChild::Start(command_.program, command_.args, error);
    if (!child) {
      // A failed start counts as a zero-length run, so the wait keeps growing: with the default
      // back-off it is 1 s, 2 s, 4 s and so on, up to 60 s.
      const milliseconds wait = backoff_.After(milliseconds::zero());
      report_(global::LogLevel::kError, "svnserve 无法启动：" + error + "；" + Seconds(wait) + " 秒后重试");
      if (!Sleep(wait)) return;
      continue;
    }
    report_(global::LogLevel::kInfo,
            "svnserve 已启动（pid " + std::to_string(child->pid()) + "）：" + command_.description);
    auto pass_on = [&] {
      for (const std::string& line : child->ReadLines()) report_(global::LogLevel::kError, line);
    };
    // Wait is given wake_ and a one-hour limit. The lines read so far are passed on after each
    // return, so output is reported while the child runs.
    while (!stopping_ && !child->HasEnded()) {
      child->Wait(wake_.get(), std::chrono::hours(1));
      pass_on();
    }
    // On Stop the child is ended within the grace period and the thread returns without a back-off
    // wait.
    if (stopping_) {
      const int status = child->Stop(stop_grace_);
      report_(global::LogLevel::kInfo, "svnserve 已停止（" + HowItEnded(status) + "）");
      return;
    }
    // Lines printed just before the child ended are passed on before its status is collected.
    pass_on();
    const int status = child->Finish();
    // Run time is measured from just before the start. With the default back-off, a run of 60 s or
    // more resets the next wait to 1 s.
    const milliseconds ran = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    const milliseconds wait = backoff_.After(ran);
    report_(global::LogLevel::kError, "svnserve 已退出（" + HowItEnded(status) + "，运行 " + Seconds(ran) + " 秒）；" +
                                          Seconds(wait) + " 秒后重新启动");
    if (!Sleep(wait)) return;
  }
}

}  // namespace hosting
