#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/service/svn_tools.h"

namespace repo_service {

/// Whether `address` may be given to svn for a signed-in user: it lies under the svn address
/// of a registered root (that address followed by "/"), is no "file:" address (which would
/// read the repository around svnserve and its rules), and has no "." or ".." step and no
/// line break or NUL after the root's address. Reads the roots from the database.
bool IsBrowsableAddress(std::string_view address);

/// Runs `svn <args> --username <user> --password-from-stdin -- <address>@` as that user,
/// with --non-interactive, --no-auth-cache and a private --config-dir, the password on
/// standard input and never in the argument list, within the tools' time limit. "%" in
/// the address is sent as "%25" and a trailing "@" ends it, so entry names holding "%" or
/// "@" reach svn as they are. Output beyond `max_lines` lines (0: no line bound) or
/// `max_bytes` stops the client; `*cut` (if given) tells whether it was stopped there.
/// nullopt when svn failed, could not start or ran out of time. Safe from any thread.
std::optional<std::string> RunSvnClient(const SvnTools& tools, const std::vector<std::string>& args,
                                        std::string_view address, std::string_view user, std::string_view password,
                                        std::size_t max_lines = 0, std::size_t max_bytes = 64 * 1024 * 1024,
                                        bool* cut = nullptr);

}  // namespace repo_service
