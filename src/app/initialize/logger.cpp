/*
 * Reads the [log] section, builds the log file's path from its directory and file keys, and
 * installs a logger that writes to a rotating file at the configured level.
 */
#include "app/initialize/logger.h"

#include <memory>
#include <vector>

#include "app/global/ini.h"
#include "app/global/rotating_file_sink.h"
#include "app/initialize/startup_error.h"

namespace initialize {

global::LogLevel logLevelFromWord(std::string_view word) {
  // Matching is exact and case-sensitive, so any other word, such as "Debug" or "INFO", gives the
  // info level.
  if (word == "DEV" || word == "DEBUG" || word == "debug") return global::LogLevel::kDebug;
  if (word == "ERR" || word == "ERROR" || word == "error") return global::LogLevel::kError;
  if (word == "WARN" || word == "warn") return global::LogLevel::kWarning;
  return global::LogLevel::kInfo;
}

// Normalises a path lexically, without touching the disk. Empty and "." steps are dropped, and
// ".." removes the step before it. For example, "a/./b/../c" gives "a/c", "../x" stays "../x", and
// "/../x" gives "/x". An empty result becomes ".".
std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." cannot cancel another "..", so "../.." keeps both. In a rooted path, a leading ".."
      // is dropped.
      if (!steps.empty() && steps.back() != "..") {
        steps.pop_back();
      } else if (!rooted) {
        steps.push_back(step);  // a relative path may climb above its start
      }
      continue;
    }
    steps.push_back(step);
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += steps[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

// The joining slash is always added and cleanPath removes any doubling: "logs/" and "app.log" give
// "logs/app.log".
std::string logFilePath(std::string_view dir, std::string_view file) {
  std::string joined(dir);
  joined += '/';
  joined += file;
  return cleanPath(joined);
}

void initLogger() {
  const global::IniSection* log = global::INI().FirstSection("log");
  if (log == nullptr) throw StartupError("获取日志配置信息错误，请配置log！");
  const std::string& path = log->Key("path");
  // Keys are checked in order, and the first missing or empty one stops start-up with its own
  // message.
  if (path.empty()) throw StartupError("获取日志配置信息错误，请配置log->path！");
  const std::string& file = log->Key("file");
  if (file.empty()) throw StartupError("获取日志配置信息错误，请配置log->file！");
  const std::string& level = log->Key("level");
  if (level.empty()) throw StartupError("获取日志配置信息错误，请配置log->level");

  global::SetLogInstance(global::Logger(
      std::make_shared<global::RotatingFileSink>(logFilePath(path, file)),
      logLevelFromWord(level)));
}

}  // namespace initialize
