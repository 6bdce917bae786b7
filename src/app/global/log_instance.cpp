#include "app/global/log_instance.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <boost/json/serializer.hpp>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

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

// Appends all that `writer` writes.
void AppendSerialized(std::string& out, boost::json::serializer& writer) {
  char buffer[1024];
  while (!writer.done()) {
    const boost::json::string_view piece = writer.read(buffer, sizeof buffer);
    out.append(piece.data(), piece.size());
  }
}

// Appends `text` as a JSON string, or `value`, exactly as boost::json::serialize writes it.
void AppendJson(std::string& out, std::string_view text) {
  boost::json::serializer writer;
  writer.reset(boost::json::string_view(text.data(), text.size()));
  AppendSerialized(out, writer);
}

void AppendJson(std::string& out, const boost::json::value& value) {
  boost::json::serializer writer;
  writer.reset(&value);
  AppendSerialized(out, writer);
}

// The JSON line, without its line break, for an entry written at `when`: the keys in
// alphabetical order, later fields of the same name winning and the fixed keys winning over
// all. An entry has a dozen keys at most, so they are sorted in a small list of references and
// each value is written in place, never copied (audited writes log a line each).
std::string FormatLogEntry(LogLevel level, std::string_view message,
                           std::span<const LogField> fields,
                           std::chrono::system_clock::time_point when) {
  struct Member {
    std::string_view key;
    const boost::json::value* value = nullptr;  // or, for a fixed key, the text:
    std::string_view text;
  };
  const std::string time = FormatLogTime(when);
  std::vector<Member> members;
  members.reserve(fields.size() + 3);
  for (const LogField& field : fields) members.push_back({field.key, &field.value, {}});
  members.push_back({"level", nullptr, LogLevelName(level)});
  members.push_back({"msg", nullptr, message});
  members.push_back({"time", nullptr, time});
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });

  std::string line;
  line.reserve(256);
  line += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;  // a later one wins
    if (line.size() > 1) line += ',';
    AppendJson(line, members[i].key);
    line += ':';
    if (members[i].value != nullptr) AppendJson(line, *members[i].value);
    else AppendJson(line, members[i].text);
  }
  line += '}';
  return line;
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
