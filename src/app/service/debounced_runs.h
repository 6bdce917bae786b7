#pragma once
#include <chrono>
#include <optional>

namespace repo_service {

/// When a job that follows writes (the automatic sync) should start: `delay` after the last
/// write of a burst, or `longest_wait` after its first write when writes never pause; never
/// while a run is going, and a write during a run asks for exactly one more run after it.
/// It is given the time by its caller and keeps no clock, so tests can use made-up times.
/// Not safe from several threads: its owner holds a lock around every call.
class DebouncedRuns {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::milliseconds;

  DebouncedRuns(Duration delay, Duration longest_wait) : delay_(delay), longest_wait_(longest_wait) {}

  /// A write happened at `now`.
  void Written(TimePoint now);
  /// When the next run should start: nullopt when no write waits for one or a run is going.
  std::optional<TimePoint> Due() const;
  /// Starts a run when one is due at `now` and returns true; the writes so far are then
  /// counted as seen by that run.
  bool TryStart(TimePoint now);
  /// The run started by TryStart has ended.
  void Finished() { running_ = false; }
  bool Running() const { return running_; }

 private:
  Duration delay_;
  Duration longest_wait_;
  // The first and the last write that no run has started since; unset when there is none.
  std::optional<TimePoint> first_waiting_;
  TimePoint last_waiting_{};
  bool running_ = false;
};

}  // namespace repo_service
