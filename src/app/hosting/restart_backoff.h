#pragma once
#include <algorithm>
#include <chrono>

namespace hosting {

/// How long to wait before starting a supervised server again after it ended, so that one
/// that cannot start (its port taken, its configuration broken, its program missing) is
/// retried ever more slowly instead of in a tight loop: the first wait is `first`, each
/// further quick end doubles it up to `longest`, and a run that lasted `healthy_run` or
/// longer starts the count again at `first`.
/// A plain value; not shared between threads.
class RestartBackoff {
 public:
  using Duration = std::chrono::milliseconds;

  explicit RestartBackoff(Duration first = std::chrono::seconds(1), Duration longest = std::chrono::seconds(60),
                          Duration healthy_run = std::chrono::seconds(60))
      : first_(first), longest_(longest), healthy_run_(healthy_run), next_(first) {}

  /// The wait before the next start, after a run that lasted `run_time` (zero when the
  /// program could not even be started).
  Duration After(Duration run_time) {
    if (run_time >= healthy_run_) next_ = first_;
    const Duration wait = next_;
    next_ = std::min(next_ * 2, longest_);
    return wait;
  }

 private:
  Duration first_;
  Duration longest_;
  Duration healthy_run_;
  Duration next_;
};

}  // namespace hosting
