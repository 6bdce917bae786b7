#include "app/service/svn_listing.h"

#include <re2/re2.h>

namespace repo_service {
namespace {

// svn prints "%7ld %-Ns %c %10s %12s %s": the author column is padded to the listing's
// widest author (8 to 16 bytes, escapes may exceed it), so it is found from the columns
// that follow it: the lock mark, a size field of at least ten characters and a date. The
// author is taken as short as that shape allows, so a name that looks like a date or
// holds colons and digits stays whole.
const RE2& LinePattern() {
  static const RE2 pattern(
      R"(^ *(\d+) (.*?) ([ O]) ( *\d*) (\S+ [ \d]\d (?:\d\d:\d\d| \d{4})) (.*)$)");
  return pattern;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<TreeNode> ParseSvnListing(std::string_view output, std::string_view listed) {
  std::vector<TreeNode> nodes;
  const std::string parent(listed);
  const std::string_view separator = !listed.empty() && listed.back() == '/' ? "" : "/";
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.ends_with("./")) continue;
    re2::StringPiece columns[6];  // revision, author, lock, size, date, name
    if (!RE2::FullMatch(re2::StringPiece(line.data(), line.size()), LinePattern(), &columns[0], &columns[1],
                        &columns[2], &columns[3], &columns[4], &columns[5])) {
      continue;
    }
    auto column = [&](int i) { return std::string_view(columns[i].data(), columns[i].size()); };
    const std::string_view revision = column(0), author = column(1), size = column(3), date = column(4),
                           name = column(5);
    if (size.size() < 10 || name.empty()) continue;  // not the columns svn prints
    TreeNode node;
    node.is_parent = name.back() == '/';
    node.version = std::string(revision);
    node.update_user_name = std::string(TrimTrailingBlanks(author));
    // The blank before a file's date stays in its time text, as the tree has always shown it.
    node.utime = node.is_parent ? std::string(date) : " " + std::string(date);
    node.name = std::string(name);
    node.id = parent + std::string(separator) + node.name;
    node.pid = parent;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace repo_service
