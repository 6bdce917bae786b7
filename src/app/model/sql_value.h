#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/model/record_time.h"

namespace model {

/// One SQL value: a placeholder argument on the way in, a result cell on the way out.
/// Booleans become 1/0, unsigned numbers are stored as SQLite's signed 64-bit integers,
/// and times take their database text form. A plain value; safe to copy between threads.
class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

  SqlValue() = default;  // NULL
  SqlValue(std::nullptr_t) {}
  template <std::integral T>
  SqlValue(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::floating_point T>
  SqlValue(T value) : value_(static_cast<double>(value)) {}
  SqlValue(std::string value) : value_(std::move(value)) {}
  SqlValue(std::string_view value) : value_(std::string(value)) {}
  SqlValue(const char* value) : value_(std::string(value)) {}
  SqlValue(const RecordTime& value) : value_(value.ToStorage()) {}
  SqlValue(const std::optional<RecordTime>& value) {
    if (value) value_ = value->ToStorage();
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  /// The stored alternative, or nullptr when the value holds another kind.
  const std::int64_t* Int() const { return std::get_if<std::int64_t>(&value_); }
  const double* Real() const { return std::get_if<double>(&value_); }
  const std::string* Text() const { return std::get_if<std::string>(&value_); }
  const Storage& Get() const { return value_; }

  friend bool operator==(const SqlValue&, const SqlValue&) = default;

 private:
  Storage value_;
};

}  // namespace model
