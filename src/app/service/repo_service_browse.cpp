// Browsing a project through svn with the signed-in user's own credentials.
#include "app/service/repo_service.h"
#include "app/service/svn_client.h"

namespace repo_service {
namespace {

// The line cap passed to RunSvnClient for `cat`.
constexpr std::size_t kContentLines = 10000;
// The failure texts are returned in place of the content, so a caller gets a string either way.
constexpr std::string_view kReadFailure = "!!文件读取错误!!";
constexpr std::string_view kDiffFailure = "!!文件比较错误!!";

}  // namespace

std::pair<std::vector<TreeNode>, std::optional<std::string>> ListReposProjectDIR(std::string_view address,
                                                                                 std::string_view user,
                                                                                 std::string_view password,
                                                                                 const SvnTools& tools) {
  // The address is checked before svn runs, so an address outside the registered roots never
  // reaches the client with the user's credentials.
  if (!IsBrowsableAddress(address)) return {{}, "the address is not under a registered root"};
  auto listing = RunSvnClient(tools, {"list", "-v"}, address, user, password);
  if (!listing) return {{}, "svn list failed"};
  return {ParseSvnListing(*listing, address), std::nullopt};
}

std::string LookProjectContent(std::string_view address, std::string_view user, std::string_view password,
                               const SvnTools& tools) {
  if (!IsBrowsableAddress(address)) return std::string(kReadFailure);
  // Only the first lines are shown: the client is stopped once they are read, so a huge
  // file costs no more than they do.
  auto content = RunSvnClient(tools, {"cat"}, address, user, password, kContentLines);
  return content ? std::move(*content) : std::string(kReadFailure);
}

std::string LookProjectDiffVersionContent(std::string_view address, std::int64_t cv, std::int64_t tv,
                                          std::string_view user, std::string_view password, const SvnTools& tools) {
  // Revisions of 0 or below are refused before svn runs; equal revisions are passed through.
  if (cv <= 0 || tv <= 0 || !IsBrowsableAddress(address)) return std::string(kDiffFailure);
  // For example, cv 12 and tv 15 give the range 12:15.
  const std::string range = std::to_string(cv) + ":" + std::to_string(tv);
  // --diff-cmd diff hands the comparison to the external diff program, and -x -y passes it -y for
  // the side-by-side layout.
  auto diff = RunSvnClient(tools, {"diff", "-r", range, "--diff-cmd", "diff", "-x", "-y"}, address, user, password);
  // An empty output means no differences and comes back as "", unlike a failure.
  return diff ? std::move(*diff) : std::string(kDiffFailure);
}

}  // namespace repo_service
