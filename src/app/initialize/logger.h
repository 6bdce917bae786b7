#pragma once
#include <string>
#include <string_view>

#include "app/global/log_instance.h"

namespace initialize {

/// Installs global::LogInstance() from the first configuration section named "log":
/// JSON entries into the size-rotated file logFilePath(path, file), at the level that
/// logLevelFromWord gives for `level`. Throws StartupError when the section or one of
/// its three keys is missing or empty. Creates no file or directory; the first entry
/// does. Start-up only.
void initLogger();

/// The logger level for a configured level word, compared exactly: DEV, DEBUG, debug
/// give debug; ERR, ERROR, error give error; WARN, warn give warning; anything else info.
global::LogLevel logLevelFromWord(std::string_view word);

/// `dir` and `file` joined with "/" and cleaned by cleanPath.
std::string logFilePath(std::string_view dir, std::string_view file);

/// The shortest lexically equal form of a slash-separated path: repeated slashes and
/// "." steps removed, "name/.." pairs resolved, ".." at the start of a rooted path
/// dropped, no trailing slash; "." for an empty result. No file system access.
std::string cleanPath(std::string_view path);

}  // namespace initialize
