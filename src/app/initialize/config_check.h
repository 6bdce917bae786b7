#pragma once
#include <string>
#include <vector>

namespace initialize {

/// What --check-config reports: everything in the configuration file at `path` that would
/// stop start-up, each independent check giving at most one line (its start-up message),
/// plus a port outside 0..65535, on which the server could not listen. Empty when nothing
/// is wrong. When the file cannot be read or parsed, that is the only line. Opens no
/// database, creates no file and starts nothing; it does install the configuration and
/// the logger as start-up would. Start-up thread only.
std::vector<std::string> CheckConfig(const std::string& path);

}  // namespace initialize
