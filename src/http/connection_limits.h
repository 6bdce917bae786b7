#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace http {

/// Counts the open connections, in total and per client address, so that one client (or a
/// crowd) holding half-sent requests cannot take every descriptor: a connection over either
/// bound is closed as soon as it is accepted. Also tells when the server is under pressure
/// (more than 3/4 of a bound taken), when connections that are slow to send their request
/// head lose their place early. Safe for concurrent use: connections end on any I/O thread.
class ConnectionLimits {
 public:
  ConnectionLimits(std::size_t total, std::size_t per_address);
  ConnectionLimits(const ConnectionLimits&) = delete;
  ConnectionLimits& operator=(const ConnectionLimits&) = delete;

  /// One connection's place; gives it back when destroyed. Movable, not copyable.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    ~Slot();
    explicit operator bool() const { return limits_ != nullptr; }
    const std::string& Address() const { return address_; }

   private:
    friend class ConnectionLimits;
    Slot(ConnectionLimits* limits, std::string address) : limits_(limits), address_(std::move(address)) {}
    void Release();
    ConnectionLimits* limits_ = nullptr;
    std::string address_;
  };

  /// A place for a new connection from `address`, or an empty Slot when that would exceed
  /// the total bound or the address's own.
  Slot TryTake(std::string address);

  /// True when more than 3/4 of the total bound, or of this address's bound, is taken.
  bool UnderPressure(const std::string& address) const;

 private:
  void Give(const std::string& address);

  const std::size_t total_bound_;
  const std::size_t per_address_bound_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::unordered_map<std::string, std::size_t> by_address_;
};

/// The total bound that fits the process's descriptor limit: `configured`, but never more than
/// the soft RLIMIT_NOFILE less a reserve for the database, static files, logs and child
/// processes' pipes (a quarter of the limit, at least 64), and never less than 16.
std::size_t BoundForDescriptorLimit(std::size_t configured);

}  // namespace http
