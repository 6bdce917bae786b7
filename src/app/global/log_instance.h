#pragma once
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}  // namespace sinks
}  // namespace spdlog

namespace global {

/// Severity of a log entry, least severe first.
enum class LogLevel { kDebug, kInfo, kWarning, kError };

/// The name a level has in the "level" key of an entry: "debug", "info", "warning", "error".
std::string_view LogLevelName(LogLevel level);

/// One named field of a log entry. Any value boost::json::value_from accepts (texts,
/// numbers, booleans, containers, JSON values) is written as JSON; an exception or an
/// error code is written as its text.
struct LogField {
  template <class T>
    requires(!std::is_base_of_v<std::exception, std::remove_cvref_t<T>> &&
             !std::is_same_v<std::remove_cvref_t<T>, std::error_code> &&
             !std::is_same_v<std::remove_cvref_t<T>, boost::system::error_code>)
  LogField(std::string_view field_key, T&& field_value)
      : key(field_key), value(boost::json::value_from(std::forward<T>(field_value))) {}
  LogField(std::string_view field_key, const std::exception& error)
      : key(field_key), value(error.what()) {}
  LogField(std::string_view field_key, const std::error_code& error)
      : key(field_key), value(error.message()) {}
  LogField(std::string_view field_key, const boost::system::error_code& error)
      : key(field_key), value(error.message()) {}

  std::string key;
  boost::json::value value;
};

/// A levelled logger that writes each entry as one line holding a JSON object: the
/// entry's fields plus "level", "msg" and "time", keys in alphabetical order (the fixed
/// keys win over fields of the same name). Entries below the logger's level are dropped.
/// A default-constructed Logger drops everything.
/// Safe for concurrent use: the sink serialises writes, so lines never interleave.
class Logger {
 public:
  Logger();
  /// Writes to `sink` only (nothing goes to the terminal).
  Logger(std::shared_ptr<spdlog::sinks::sink> sink, LogLevel level);

  void Debug(std::string_view message, std::initializer_list<LogField> fields = {}) const;
  void Info(std::string_view message, std::initializer_list<LogField> fields = {}) const;
  void Warn(std::string_view message, std::initializer_list<LogField> fields = {}) const;
  void Error(std::string_view message, std::initializer_list<LogField> fields = {}) const;
  void Log(LogLevel level, std::string_view message, std::span<const LogField> fields) const;

  /// Whether an entry of `level` would be written.
  bool Enabled(LogLevel level) const;
  LogLevel Level() const { return level_; }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  LogLevel level_ = LogLevel::kInfo;
};

/// `when` as RFC 3339 text in the local time zone, with seconds and a numeric offset
/// (always "+hh:mm" or "-hh:mm", "+00:00" for UTC), e.g. "2026-12-15T08:21:11+08:00".
std::string FormatLogTime(std::chrono::system_clock::time_point when);

/// The process-wide logger. Until start-up installs one it drops every entry.
/// Safe for concurrent use once start-up is over.
const Logger& LogInstance();

/// Installs the process-wide logger; the previous one is destroyed (finishing its
/// background work). Called by start-up before other threads exist, and by tests.
void SetLogInstance(Logger logger);

}  // namespace global
