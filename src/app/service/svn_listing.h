#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace repo_service {

/// One entry of a directory listing as the browsing tree shows it. A plain value.
struct TreeNode {
  std::string version;           // revision of the entry's last change
  std::string update_user_name;  // its author, as svn prints it ("?" for none)
  std::string utime;             // its date as svn prints it; a file's begins with a blank
  std::string name;              // a directory's ends with "/"
  std::string id;                // the entry's address: the listed one, "/" unless it ends so, the name
  std::string pid;               // the listed address
  bool is_parent = false;        // a directory
};

/// Reads the output of `svn list -v` run on `listed` (an address) into nodes, in the order
/// of the lines. Every line svn prints is read by its columns: revision, author (any
/// characters, blanks and escapes such as "{U+6B27}" included), an optional lock mark "O",
/// the size (blank for a directory), the date ("Dec 15 06:45", or "Jan 02  2020" for old
/// entries), then the name, which may hold anything but a line feed. The line for the
/// listed directory itself ("./"), empty lines and lines of no such shape give no node.
/// Pure; safe from any thread.
std::vector<TreeNode> ParseSvnListing(std::string_view output, std::string_view listed);

}  // namespace repo_service
