/*
 * Turns the argument list into one action and a configuration path, or into the one-line text of
 * the first error found.
 */
#include "app/initialize/command_line.h"

#include <string_view>

namespace initialize {

std::variant<CommandLine, std::string> ParseCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
  bool help = false;
  bool action_given = false;
  // Repeating the same action flag is accepted. A different action after one already given is an
  // error, e.g. "--version --check-config".
  auto set_action = [&](CommandLine::Action action, std::string_view flag) -> std::string {
    if (action_given && line.action != action) return "tarn-manager：参数 " + std::string(flag) + " 不能与其他动作同时使用";
    line.action = action;
    action_given = true;
    return {};
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string error;
    // --help is only noted here and applied after the loop, so it overrides any action. An unknown
    // argument or conflicting actions still return their error first.
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      error = set_action(CommandLine::Action::kVersion, arg);
    } else if (arg == "--check-config") {
      error = set_action(CommandLine::Action::kCheckConfig, arg);
    } else if (arg == "--config") {
      // Consumes the next argument as the path; a missing or empty one is an error. A later
      // --config replaces an earlier one.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return "tarn-manager：--config 后面需要配置文件路径";
      line.config_path = argv[++i];
    } else if (arg.starts_with("--config=")) {
      // A bare "--config=" gives the same missing-path error.
      line.config_path = arg.substr(std::string_view("--config=").size());
      if (line.config_path.empty()) return "tarn-manager：--config 后面需要配置文件路径";
    } else {
      return "tarn-manager：未知的参数 " + std::string(arg) + "（用法见 tarn-manager --help）";
    }
    if (!error.empty()) return error;
  }
  if (help) line.action = CommandLine::Action::kHelp;
  return line;
}

std::string UsageText() {
  return "用法：tarn-manager [--config 配置文件] [--check-config]\n"
         "      tarn-manager --help | --version\n"
         "\n"
         "Subversion 托管管理服务：读取配置文件，打开数据库，在配置的端口提供网页与接口；\n"
         "配置了 [svnserve] 且 enabled = true 时，同时运行并看护 svnserve。\n"
         "\n"
         "  --config 文件     配置文件（默认 ./config/config.ini，相对于工作目录）\n"
         "  --check-config    只检查配置文件：每个问题一行，写到标准错误；\n"
         "                    无误时退出状态 0，有误时 2；不启动服务\n"
         "  --version         显示版本\n"
         "  -h, --help        显示本说明\n"
         "\n"
         "静态文件从工作目录下的 ./static 提供；数据库、日志和仓库根目录的相对路径\n"
         "都相对于工作目录。\n";
}

}  // namespace initialize
