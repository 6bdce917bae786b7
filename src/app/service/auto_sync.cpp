/*
 * Runs a job through `post` some time after writes. A timer thread sleeps on a condition variable
 * until DebouncedRuns says a run is due. Written records each write under the mutex and wakes the
 * timer. The timer posts the job, and RunJob marks it finished so the next run can be scheduled.
 * The object, the timer and every posted task share the State by pointer, so a task still running
 * after Stop keeps it alive.
 */
#include "app/service/auto_sync.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "app/service/debounced_runs.h"

namespace repo_service {

struct AutoSync::State {
  State(std::chrono::milliseconds delay, std::function<void()> run)
      : job(std::move(run)), runs(delay, delay * AutoSyncSettings::kLongestWaitInDelays) {}
  const std::function<void()> job;
  std::mutex mutex;
  std::condition_variable changed;
  DebouncedRuns runs;
  bool stopping = false;
};

AutoSync::AutoSync(std::chrono::milliseconds delay, Post post, std::function<void()> job)
    : state_(std::make_shared<State>(delay, std::move(job))),
      timer_([state = state_, post = std::move(post)] { TimerLoop(state, post); }) {}

AutoSync::~AutoSync() { Stop(); }

void AutoSync::Stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
  }
  // Stop is called again by the destructor, and joinable prevents a second join.
  if (timer_.joinable()) timer_.join();
}

void AutoSync::Written() {
  std::lock_guard lock(state_->mutex);
  state_->runs.Written(std::chrono::steady_clock::now());
  state_->changed.notify_all();
}

void AutoSync::TimerLoop(const std::shared_ptr<State>& state, const Post& post) {
  std::unique_lock lock(state->mutex);
  while (!state->stopping) {
    const auto due = state->runs.Due();
    if (!due) {
      state->changed.wait(lock);
      continue;
    }
    if (!state->runs.TryStart(std::chrono::steady_clock::now())) {
      state->changed.wait_until(lock, *due);
      continue;
    }
    // The lock is released while posting so that Written and RunJob can take it.
    lock.unlock();
    try {
      post([state] { RunJob(*state); });
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "automatic sync of access files could not start: %s\n", failure.what());
      lock.lock();
      // A failed post never reaches RunJob, so the run is marked finished here instead.
      state->runs.Finished();
      continue;
    }
    lock.lock();
  }
}

void AutoSync::RunJob(State& state) {
  try {
    state.job();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "automatic sync of access files failed: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "automatic sync of access files failed\n");
  }
  // This is reached even when the job threw. The notify wakes the timer to check for writes that
  // came during the run.
  std::lock_guard lock(state.mutex);
  state.runs.Finished();
  state.changed.notify_all();
}

}  // namespace repo_service
