#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace repo_service {

/// The optional automatic sync of access files, as read from the configuration section
/// [access]. A plain value.
struct AutoSyncSettings {
  bool enabled = false;
  /// How long after the last write of a burst the check runs.
  std::chrono::milliseconds delay{500};
  /// Writes that never pause hold the check back at most this many delays.
  static constexpr int kLongestWaitInDelays = 10;
};

/// Runs a job (the automatic sync pass) some time after writes, timed by DebouncedRuns: one
/// timer thread waits for the moment and hands the job to `post` (the pool kept for child
/// processes), so the job never runs on the thread that reported the write. At most one job
/// runs at a time; writes during it lead to one more after it. A job that fails is not
/// retried: the next write starts the next one. Written() is safe from any thread, before
/// and after Stop().
class AutoSync {
 public:
  using Post = std::function<void(std::function<void()>)>;

  AutoSync(std::chrono::milliseconds delay, Post post, std::function<void()> job);
  /// Stop().
  ~AutoSync();
  AutoSync(const AutoSync&) = delete;
  AutoSync& operator=(const AutoSync&) = delete;

  /// A write that may change access files was committed: cheap (a lock and a wake-up).
  void Written();
  /// Ends the timer thread: `post` is not called once this returns. A job handed over
  /// before still runs, or is dropped by its pool; it holds what it needs. Idempotent.
  void Stop();

 private:
  struct State;  // shared with the jobs handed over
  static void TimerLoop(const std::shared_ptr<State>& state, const Post& post);
  static void RunJob(State& state);

  std::shared_ptr<State> state_;
  std::thread timer_;
};

}  // namespace repo_service
