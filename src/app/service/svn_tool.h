#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/service/svn_tools.h"

namespace repo_service {

/// Runs one Subversion tool (`program`, one of `tools`' commands) with `args`, no input and
/// the tools' time limit, keeping at most 64 KiB of its output. nullopt when it ended by
/// itself with status 0; otherwise why not, in one line for the log: it could not be
/// started, it was stopped at the time limit, or the last line of its complaint (the line
/// that names the fault; the ones before it name the file). Safe from any thread.
std::optional<std::string> RunSvnTool(const std::string& program, const std::vector<std::string>& args,
                                      const SvnTools& tools);

}  // namespace repo_service
