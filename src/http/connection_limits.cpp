/*
 * Keeps the counts behind ConnectionLimits under one mutex. TryTake raises the total and the
 * per-address count together and returns a Slot owning that place. Destroying or move-assigning
 * the Slot calls Give, which lowers both counts. Also sizes the total bound from the descriptor
 * limit.
 */
#include "http/connection_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace http {

// Both bounds are at least 1, so a configured 0 still admits one connection.
ConnectionLimits::ConnectionLimits(std::size_t total, std::size_t per_address)
    : total_bound_(std::max<std::size_t>(1, total)), per_address_bound_(std::max<std::size_t>(1, per_address)) {}

// The moved-from Slot is left without a limits pointer, so only one Slot ever gives the place
// back.
ConnectionLimits::Slot::Slot(Slot&& other) noexcept
    : limits_(std::exchange(other.limits_, nullptr)), address_(std::move(other.address_)) {}

ConnectionLimits::Slot& ConnectionLimits::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // The place this Slot held is given back before it takes over the other's.
    Release();
    limits_ = std::exchange(other.limits_, nullptr);
    address_ = std::move(other.address_);
  }
  return *this;
}

ConnectionLimits::Slot::~Slot() { Release(); }

void ConnectionLimits::Slot::Release() {
  if (limits_) std::exchange(limits_, nullptr)->Give(address_);
}

ConnectionLimits::Slot ConnectionLimits::TryTake(std::string address) {
  std::lock_guard lock(mutex_);
  if (total_ >= total_bound_) return {};
  // A new address gets an entry at 0. Because the bound is at least 1, that entry is then always
  // raised, so no zero entry is left behind.
  std::size_t& mine = by_address_[address];
  if (mine >= per_address_bound_) return {};
  ++mine;
  ++total_;
  return Slot(this, std::move(address));
}

void ConnectionLimits::Give(const std::string& address) {
  std::lock_guard lock(mutex_);
  --total_;
  auto found = by_address_.find(address);
  // Removing an entry at zero keeps the map to addresses that have open connections.
  if (found != by_address_.end() && --found->second == 0) by_address_.erase(found);
}

bool ConnectionLimits::UnderPressure(const std::string& address) const {
  std::lock_guard lock(mutex_);
  // Integer form of "more than 3/4": with a total bound of 100, 76 connections give 304 > 300 and
  // count as pressure, while 75 give 300 and do not.
  if (total_ * 4 > total_bound_ * 3) return true;
  auto found = by_address_.find(address);
  return found != by_address_.end() && found->second * 4 > per_address_bound_ * 3;
}

std::size_t BoundForDescriptorLimit(std::size_t configured) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return configured;
  auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
  // With a soft limit of 1024, the reserve is 256 and 768 fit, so a configured 1000 becomes 768.
  // With a limit of 64, the reserve is 64, nothing fits, and the result is 16.
  std::size_t reserve = std::max<std::size_t>(64, descriptors / 4);
  std::size_t fits = descriptors > reserve ? descriptors - reserve : 0;
  return std::max<std::size_t>(16, std::min(configured, fits));
}

}  // namespace http
