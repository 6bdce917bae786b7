/*
 * Tracks the writes no run has claimed: Written widens the burst, Due picks the earlier deadline,
 * TryStart claims it.
 */
#include "app/service/debounced_runs.h"

#include <algorithm>

namespace repo_service {

void DebouncedRuns::Written(TimePoint now) {
  if (!first_waiting_) first_waiting_ = now;
  last_waiting_ = std::max(last_waiting_, now);
}

std::optional<DebouncedRuns::TimePoint> DebouncedRuns::Due() const {
  if (running_ || !first_waiting_) return std::nullopt;
  // Example: delay 500 ms, longest wait 5 s, writes every 100 ms from 0; the run starts at 5 s.
  return std::min(last_waiting_ + delay_, *first_waiting_ + longest_wait_);
}

bool DebouncedRuns::TryStart(TimePoint now) {
  const std::optional<TimePoint> due = Due();
  if (!due || now < *due) return false;
  first_waiting_.reset();
  running_ = true;
  return true;
}

}  // namespace repo_service
