#include "app/service/svn_client.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "app/service/repo_service.h"
#include "base/subprocess.h"

namespace repo_service {
namespace {

// svn keeps its configuration and caches in the home directory unless told otherwise; one
// empty directory of our own, made once, keeps the service account's home out of it.
const std::string& PrivateConfigDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-svn-config-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make svn's configuration directory");
    return pattern;
  }();
  return dir;
}

// svn decodes "%41" in an address and reads what follows the last "@" as a peg revision;
// names are sent as they are stored, so both are escaped.
std::string ForSvn(std::string_view address) {
  std::string out;
  out.reserve(address.size() + 8);
  for (char c : address) {
    if (c == '%') out += "%25";
    else out += c;
  }
  out += '@';
  return out;
}

}  // namespace

bool IsBrowsableAddress(std::string_view address) {
  if (address.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  if (address.size() >= 5 && address.substr(0, 5) == "file:") return false;
  auto [roots, read] = ListAllRepos();
  if (!read.Ok()) return false;
  for (const auto& root : roots) {
    std::string base = root.RepoSVNAddr;
    if (base.empty() || base.starts_with("file:")) continue;
    if (base.back() != '/') base += '/';
    if (!address.starts_with(base) || address.size() == base.size()) continue;
    std::string_view rest = address.substr(base.size());
    bool plain = true;
    while (plain && !rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view step = rest.substr(0, slash);
      plain = step != "." && step != "..";
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (plain) return true;
  }
  return false;
}

std::optional<std::string> RunSvnClient(const SvnTools& tools, const std::vector<std::string>& args,
                                        std::string_view address, std::string_view user, std::string_view password,
                                        std::size_t max_lines, std::size_t max_bytes, bool* cut) {
  std::vector<std::string> argv = {"--non-interactive", "--no-auth-cache", "--config-dir", PrivateConfigDir()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--username", std::string(user), "--password-from-stdin", "--", ForSvn(address)});
  base::ProcessLimits limits;
  limits.timeout = tools.timeout;
  limits.max_output_lines = max_lines;
  limits.max_output_bytes = max_bytes;
  base::ProcessResult run = base::RunProcess(tools.svn, argv, std::string(password) + "\n", limits);
  if (cut) *cut = run.outcome == base::ProcessOutcome::kOutputLimit;
  if (run.Succeeded() || (max_lines > 0 && run.outcome == base::ProcessOutcome::kOutputLimit &&
                          run.output.size() < max_bytes)) {
    return std::move(run.output);
  }
  return std::nullopt;
}

}  // namespace repo_service
