/*
 * Turns svnserve settings into a running supervisor at start-up. It returns nullptr when the
 * settings are disabled or the root cannot be laid out. Otherwise it may register the root, builds
 * the command with a readable description, and hands it to SvnserveSupervisor along with the same
 * log-and-console reporter.
 */
#include "app/initialize/svnserve.h"

#include "app/hosting/default_root.h"

namespace initialize {

std::unique_ptr<hosting::SvnserveSupervisor> initSvnserve(const hosting::SvnserveSettings& settings,
                                                          bool use_database) {
  if (!settings.enabled) return nullptr;
  using global::LogLevel;
  if (auto failure = hosting::LayOutRoot(settings)) {
    hosting::ReportToLogAndConsole(LogLevel::kError,
                                   "svnserve 未启动：仓库根目录无法建立（" + *failure + "）");
    return nullptr;
  }
  if (use_database) {
    // A registration failure is only reported; svnserve still starts because the root was laid
    // out.
    auto [registered, failure] = hosting::RegisterRootWhenNone(settings);
    if (failure) {
      hosting::ReportToLogAndConsole(LogLevel::kError, "默认仓库根目录未能登记：" + *failure);
    } else if (registered) {
      hosting::ReportToLogAndConsole(LogLevel::kInfo, "已登记默认仓库根目录：" + settings.root + "（" +
                                                          settings.SvnAddress() + "）");
    }
  }
  // An empty listen_host is shown as "所有地址", e.g. "所有地址 端口 3690".
  const std::string listen = (settings.listen_host.empty() ? "所有地址" : settings.listen_host) + " 端口 " +
                             std::to_string(settings.listen_port);
  hosting::SupervisedCommand command{settings.program, settings.Arguments(),
                                     "监听 " + listen + "，根目录 " + settings.root + "，地址 " + settings.SvnAddress()};
  return std::make_unique<hosting::SvnserveSupervisor>(std::move(command), hosting::ReportToLogAndConsole);
}

}  // namespace initialize
