#pragma once
#include <string>
#include <variant>

namespace initialize {

/// What the command line asks for. A plain value.
struct CommandLine {
  enum class Action {
    kServe,        // start and serve (no arguments)
    kHelp,         // --help, -h: print the usage
    kVersion,      // --version: print the version
    kCheckConfig,  // --check-config: check the configuration and exit 0 or 2
  };
  Action action = Action::kServe;
  /// --config FILE (or --config=FILE); relative to the working directory.
  std::string config_path = "./config/config.ini";
};

/// Reads the arguments after the program name. The error text (one line) for an unknown
/// argument, --config without a file, or a second action. --help wins over everything
/// else. Pure; safe from any thread.
std::variant<CommandLine, std::string> ParseCommandLine(int argc, const char* const argv[]);

/// The usage text --help prints, ending with a line feed.
std::string UsageText();

}  // namespace initialize
