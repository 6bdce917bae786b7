#pragma once
#include <string>
#include <vector>

namespace hosting {

/// Where and how the manager runs svnserve for its default root, from the optional
/// configuration section [svnserve] (read and checked at start-up by
/// initialize::ReadSettings). Without the section, or with `enabled = false`, no svnserve
/// is started and nothing on disk is touched. A plain value; read-only after start-up.
struct SvnserveSettings {
  bool enabled = false;
  /// The root's directory: absolute and lexically clean (a relative `root` key is taken
  /// from the working directory at start-up).
  std::string root;
  /// The address svnserve listens on; "" for all addresses.
  std::string listen_host;
  int listen_port = 3690;
  /// The host name clients use, in the root's svn address.
  std::string public_host = "127.0.0.1";
  /// The server program, found on PATH unless it holds a "/".
  std::string program = "svnserve";

  /// The root's configuration directory: `root` + "/conf".
  std::string ConfDir() const;
  /// The root's svn address, "svn://" public_host ":" listen_port (an IPv6 address in
  /// brackets).
  std::string SvnAddress() const;
  /// svnserve's arguments: in the foreground as a daemon, serving `root` with the one
  /// configuration file conf/svnserve.conf (which overrides each repository's own), on
  /// listen_port and listen_host when one is set.
  std::vector<std::string> Arguments() const;
};

}  // namespace hosting
