#pragma once
#include <memory>

#include "app/hosting/svnserve_settings.h"
#include "app/hosting/svnserve_supervisor.h"

namespace initialize {

/// The start-up step that gives the manager its own Subversion server when [svnserve] is
/// enabled: lays out the default root when it has no conf/ yet (hosting::LayOutRoot),
/// registers it when no root is registered and the database is in use
/// (hosting::RegisterRootWhenNone), and starts the supervised svnserve. Nothing here stops
/// start-up: a root that cannot be laid out or registered is reported on standard error
/// and in the log, and the web application serves on (without svnserve when the root could
/// not be laid out). Returns the running supervisor, or nullptr. Start-up only, after the
/// logger is set up.
std::unique_ptr<hosting::SvnserveSupervisor> initSvnserve(const hosting::SvnserveSettings& settings,
                                                          bool use_database);

}  // namespace initialize
