/*
 * Derives svnserve's configuration path, the clients' svn address and the server's argument list
 * from the settings.
 */
#include "app/hosting/svnserve_settings.h"

namespace hosting {

std::string SvnserveSettings::ConfDir() const { return root + "/conf"; }

std::string SvnserveSettings::SvnAddress() const {
  const bool ipv6 = public_host.find(':') != std::string::npos && !public_host.starts_with('[');
  const std::string host = ipv6 ? "[" + public_host + "]" : public_host;
  return "svn://" + host + ":" + std::to_string(listen_port);
}

std::vector<std::string> SvnserveSettings::Arguments() const {
  std::vector<std::string> args = {"--foreground", "-d",
                                   "-r", root,
                                   "--config-file", ConfDir() + "/svnserve.conf",
                                   "--listen-port", std::to_string(listen_port)};
  if (!listen_host.empty()) {
    args.push_back("--listen-host");
    args.push_back(listen_host);
  }
  return args;
}

}  // namespace hosting
