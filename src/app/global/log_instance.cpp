#include "app/global/log_instance.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <boost/json/serialize.hpp>
#include <cstdio>
#include <ctime>
#include <map>

namespace global {
namespace {

spdlog::level::level_enum ToSpdlog(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return spdlog::level::debug;
    case LogLevel::kInfo: return spdlog::level::info;
    case LogLevel::kWarning: return spdlog::level::warn;
    case LogLevel::kError: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "debug";
    case LogLevel::kInfo: return "info";
    case LogLevel::kWarning: return "warning";
    case LogLevel::kError: return "error";
  }
  return "info";
}

std::string FormatLogTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char offset[32];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return std::string(text, length) + offset;
}

namespace {

// The JSON line, without its line break, for an entry written at `when`.
std::string FormatLogEntry(LogLevel level, std::string_view message,
                           std::span<const LogField> fields,
                           std::chrono::system_clock::time_point when) {
  // A sorted map gives the alphabetical key order; boost::json::object keeps the order
  // of insertion. Later fields of the same name win, and the fixed keys win over all.
  std::map<std::string_view, boost::json::value> sorted;
  for (const LogField& field : fields) sorted.insert_or_assign(field.key, field.value);
  sorted.insert_or_assign("level", LogLevelName(level));
  sorted.insert_or_assign("msg", message);
  sorted.insert_or_assign("time", FormatLogTime(when));

  boost::json::object entry;
  entry.reserve(sorted.size());
  for (auto& [key, value] : sorted) entry.emplace(key, std::move(value));
  return boost::json::serialize(entry);
}

}  // namespace

Logger::Logger() = default;

Logger::Logger(std::shared_ptr<spdlog::sinks::sink> sink, LogLevel level)
    : logger_(std::make_shared<spdlog::logger>("tarn", std::move(sink))), level_(level) {
  // The entry is formatted completely before it reaches spdlog; the sink adds only the
  // line break.
  logger_->set_pattern("%v");
  logger_->set_level(ToSpdlog(level));
}

bool Logger::Enabled(LogLevel level) const {
  return logger_ != nullptr && static_cast<int>(level) >= static_cast<int>(level_);
}

void Logger::Log(LogLevel level, std::string_view message, std::span<const LogField> fields) const {
  if (!Enabled(level)) return;
  const std::string line =
      FormatLogEntry(level, message, fields, std::chrono::system_clock::now());
  logger_->log(ToSpdlog(level), spdlog::string_view_t(line.data(), line.size()));
}

void Logger::Debug(std::string_view message, std::initializer_list<LogField> fields) const {
  Log(LogLevel::kDebug, message, std::span<const LogField>(fields.begin(), fields.size()));
}

void Logger::Info(std::string_view message, std::initializer_list<LogField> fields) const {
  Log(LogLevel::kInfo, message, std::span<const LogField>(fields.begin(), fields.size()));
}

void Logger::Warn(std::string_view message, std::initializer_list<LogField> fields) const {
  Log(LogLevel::kWarning, message, std::span<const LogField>(fields.begin(), fields.size()));
}

void Logger::Error(std::string_view message, std::initializer_list<LogField> fields) const {
  Log(LogLevel::kError, message, std::span<const LogField>(fields.begin(), fields.size()));
}

namespace {

Logger& ProcessLogger() {
  static Logger logger;
  return logger;
}

}  // namespace

const Logger& LogInstance() { return ProcessLogger(); }

void SetLogInstance(Logger logger) { ProcessLogger() = std::move(logger); }

}  // namespace global
