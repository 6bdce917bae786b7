#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace user_service {

/// Slows sign-in down after repeated failures, for one user name and for one client address
/// apart: after a key's free failures, each further attempt is admitted only a delay after
/// the one before (first_delay, doubling, at most max_delay), so guessing runs at a bounded
/// rate however many requests are sent at once. An attempt counts as a failure from its
/// admission until Succeeded says otherwise, so attempts sent together count together. A
/// success forgets the name's failures; the address keeps its others (one good account must
/// not clear an address that is guessing at the rest). A key idle for forget_after starts
/// afresh. Each kind holds at most `capacity` keys: when full, expired keys go first, then the
/// key with the fewest failures, so spraying names or addresses cannot grow memory.
///
/// Safe for concurrent use (one mutex).
class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    int free_name_failures = 3;
    // An address may carry many people (an office behind one router), so it gets more.
    int free_address_failures = 10;
    Clock::duration first_delay = std::chrono::milliseconds(250);
    Clock::duration max_delay = std::chrono::seconds(8);
    Clock::duration forget_after = std::chrono::minutes(15);
    std::size_t capacity = 10000;
  };

  SignInThrottle() : SignInThrottle(Options{}) {}
  explicit SignInThrottle(Options options) : options_(options) {}

  /// Admits one attempt for `name` from `address` arriving at `now`, and returns how long it
  /// must wait before its password is checked (zero while both keys are within their free
  /// failures and not spaced out).
  Clock::duration Admit(std::string_view name, std::string_view address, Clock::time_point now);

  /// The attempt admitted for `name` from `address` succeeded.
  void Succeeded(std::string_view name, std::string_view address);

  /// Keys remembered, names and addresses together (for tests).
  std::size_t Size() const;

  /// The key an address is counted under: an IPv6 address by its /64 network (one machine
  /// commonly holds the whole of it), anything else as it is.
  static std::string AddressKey(std::string_view address);

 private:
  struct Entry {
    int count = 0;             // failures, and attempts admitted but not yet known to succeed
    Clock::time_point slot{};  // when the last attempt counted here was admitted to run
  };

  template <class Key>
  Clock::time_point Take(std::unordered_map<Key, Entry>& entries, const Key& key, int free, Clock::time_point now);
  template <class Key>
  void MakeRoom(std::unordered_map<Key, Entry>& entries, Clock::time_point now);
  Clock::duration DelayFor(int count, int free) const;

  const Options options_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> names_;  // by a hash of the name: any name, fixed size
  std::unordered_map<std::string, Entry> addresses_;
};

/// The process-wide throttle of the sign-in operation.
SignInThrottle& SignInAttempts();

}  // namespace user_service
