/*
 * Admit computes both keys, then under one mutex takes a slot for the name and a slot for the
 * address. The wait is the later of the two slots. Succeeded drops the name's entry and lowers the
 * address count by one. SignInAttempts provides the single instance the process shares.
 */
#include "app/service/sign_in_throttle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <functional>

namespace user_service {
namespace {

// Names with the same hash share one entry.
std::uint64_t NameKey(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

std::string SignInThrottle::AddressKey(std::string_view address) {
  std::array<unsigned char, 16> bytes{};
  const std::string text(address);
  // Text that does not parse as IPv6, dotted IPv4 included, is used as the key unchanged.
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  // Clearing the low 64 bits makes "2001:db8::1" and "2001:db8::2" both "2001:db8::/64".
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  char shown[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, bytes.data(), shown, sizeof shown) == nullptr) return text;
  return std::string(shown) + "/64";
}

SignInThrottle::Clock::duration SignInThrottle::DelayFor(int count, int free) const {
  Clock::duration delay = options_.first_delay;
  // With the defaults (free 3, 250 ms), count 4 waits 250 ms, count 5 waits 500 ms, and count 9
  // reaches 8 s. The loop stops at max_delay, so a large count never overflows.
  for (int beyond = count - free; beyond > 1 && delay < options_.max_delay; --beyond) delay *= 2;
  return std::min(delay, options_.max_delay);
}

template <class Key>
void SignInThrottle::MakeRoom(std::unordered_map<Key, Entry>& entries, Clock::time_point now) {
  // Only a full map is pruned. Idle keys go first, then the key with the lowest count, and among
  // equal counts the one with the oldest slot.
  if (entries.size() < options_.capacity) return;
  std::erase_if(entries, [&](const auto& item) { return now - item.second.slot > options_.forget_after; });
  if (entries.size() < options_.capacity) return;
  auto weakest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.second.count != b.second.count) return a.second.count < b.second.count;
    return a.second.slot < b.second.slot;
  });
  entries.erase(weakest);
}

template <class Key>
SignInThrottle::Clock::time_point SignInThrottle::Take(std::unordered_map<Key, Entry>& entries, const Key& key,
                                                       int free, Clock::time_point now) {
  auto found = entries.find(key);
  if (found == entries.end()) {
    MakeRoom(entries, now);
    found = entries.emplace(key, Entry{}).first;
  }
  Entry& entry = found->second;
  // An entry idle past forget_after starts again from zero before this attempt is counted.
  if (now - entry.slot > options_.forget_after) entry = Entry{};
  entry.count += 1;
  Clock::time_point slot = now;
  // The spacing starts from the previous slot, not from now, so attempts sent together queue up. A
  // slot at now+250 ms followed by count 5 gives now+750 ms.
  if (entry.count > free) slot = std::max(now, entry.slot + DelayFor(entry.count, free));
  entry.slot = slot;
  return slot;
}

SignInThrottle::Clock::duration SignInThrottle::Admit(std::string_view name, std::string_view address,
                                                      Clock::time_point now) {
  // AddressKey reads no shared state, so it runs before the lock.
  const std::string address_key = AddressKey(address);
  std::lock_guard lock(mutex_);
  const Clock::time_point by_name = Take(names_, NameKey(name), options_.free_name_failures, now);
  const Clock::time_point by_address = Take(addresses_, address_key, options_.free_address_failures, now);
  return std::max(by_name, by_address) - now;
}

void SignInThrottle::Succeeded(std::string_view name, std::string_view address) {
  const std::string address_key = AddressKey(address);
  std::lock_guard lock(mutex_);
  names_.erase(NameKey(name));
  // The count drops by one and the key stays; the count never goes below zero.
  if (auto found = addresses_.find(address_key); found != addresses_.end() && found->second.count > 0) {
    found->second.count -= 1;
  }
}

std::size_t SignInThrottle::Size() const {
  std::lock_guard lock(mutex_);
  return names_.size() + addresses_.size();
}

SignInThrottle& SignInAttempts() {
  // The static is built once with the default Options.
  static SignInThrottle throttle;
  return throttle;
}

}  // namespace user_service
