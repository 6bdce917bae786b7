#include "app/service/svn_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using repo_service::ParseSvnListing;
using repo_service::TreeNode;

// version, author, utime, name, directory
using Read = std::tuple<std::string, std::string, std::string, std::string, bool>;

std::vector<Read> Reads(const std::vector<TreeNode>& nodes) {
  std::vector<Read> out;
  for (const auto& n : nodes) out.emplace_back(n.version, n.update_user_name, n.utime, n.name, n.is_parent);
  return out;
}

// Lines as svn 1.14 printed them for a test repository (LC_ALL=C.UTF-8): a long author cut
// at 16 bytes, one with "." "-" "@", a non-Latin author cut mid-character and escaped, a
// locked file, entries older than six months (a year instead of a time), names with
// blanks, colons and digits, "&" "#" "+" and non-Latin letters.
TEST(SvnListing, ReadsEveryLineSvnPrints) {
  const std::string output =
      "      3 averyveryverylon              Dec 15 14:12 ./\n"
      "      1 john.doe-x@corp             3 Jan 02  2020 a b.txt\n"
      "      1 john.doe-x@corp             2 Jan 02  2020 a:12 b.txt\n"
      "      1 john.doe-x@corp  O      48894 Jan 02  2020 big.txt\n"
      "      1 john.doe-x@corp               Jan 02  2020 dir/\n"
      "      3 averyveryverylon            2 Dec 15 14:12 long.txt\n"
      "      2 {U+6B27}{U+9633}{U+4FEE}{U+957F}{U+540D}?\\E5            2 Dec 15 14:12 z.txt\n"
      "      1 john.doe-x@corp             2 Jan 02  2020 \xE5\x90\x8D \xE5\xAD\x97 &#+.txt\n"
      "     12 ?                         0 Dec 15 14:12 Dec 15 14:12 looks like a date\n"
      "      4 alice                 Dec 15 06:45 sub dir 2/\n"
      "1234567 bob        12345678901 Dec 15 06:45 huge.iso\n";
  const std::vector<Read> want = {
      {"1", "john.doe-x@corp", " Jan 02  2020", "a b.txt", false},
      {"1", "john.doe-x@corp", " Jan 02  2020", "a:12 b.txt", false},
      {"1", "john.doe-x@corp", " Jan 02  2020", "big.txt", false},
      {"1", "john.doe-x@corp", "Jan 02  2020", "dir/", true},
      {"3", "averyveryverylon", " Dec 15 14:12", "long.txt", false},
      {"2", "{U+6B27}{U+9633}{U+4FEE}{U+957F}{U+540D}?\\E5", " Dec 15 14:12", "z.txt", false},
      {"1", "john.doe-x@corp", " Jan 02  2020", "\xE5\x90\x8D \xE5\xAD\x97 &#+.txt", false},
      {"12", "?", " Dec 15 14:12", "Dec 15 14:12 looks like a date", false},
      {"4", "alice", "Dec 15 06:45", "sub dir 2/", true},
      {"1234567", "bob", " Dec 15 06:45", "huge.iso", false},
  };
  EXPECT_EQ(Reads(ParseSvnListing(output, "svn://h/r/trunk")), want);
}

// Where the two patterns the tree has always used read a line right, the node is theirs:
// a file's time text keeps the blank before the date, a directory's does not.
TEST(SvnListing, LinesThePlainPatternsReadGiveTheSameNodes) {
  const auto nodes = ParseSvnListing(
      "      3 alice              32 Dec 15 06:45 a.txt\n"
      "      3 alice                 Dec 15 06:45 newdir/\n",
      "svn://h/r");
  EXPECT_EQ(Reads(nodes), (std::vector<Read>{{"3", "alice", " Dec 15 06:45", "a.txt", false},
                                             {"3", "alice", "Dec 15 06:45", "newdir/", true}}));
}

TEST(SvnListing, AddressesJoinWithOneSeparatorAndStayPlain) {
  const std::string line = "      3 alice                 Dec 15 06:45 a%41 #b/\n";
  for (const auto& [listed, id] : std::vector<std::pair<std::string, std::string>>{
           {"svn://h/r/trunk", "svn://h/r/trunk/a%41 #b/"}, {"svn://h/r/trunk/", "svn://h/r/trunk/a%41 #b/"}}) {
    const auto nodes = ParseSvnListing(line, listed);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, id);
    EXPECT_EQ(nodes[0].pid, listed);
  }
}

TEST(SvnListing, TheListedDirectoryEmptyAndForeignLinesGiveNoNode) {
  EXPECT_TRUE(ParseSvnListing("      3 alice                 Dec 15 06:45 ./\n\n", "svn://h/r").empty());
  EXPECT_TRUE(ParseSvnListing("", "svn://h/r").empty());
  EXPECT_TRUE(ParseSvnListing("svn: E170001: Authentication error\nrandom text 12:30\n", "svn://h/r").empty());
  // A line cut short in the middle does not stop the lines after it.
  const auto nodes = ParseSvnListing("      3 alice     \n      3 alice              32 Dec 15 06:45 a.txt", "svn://h/r");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].name, "a.txt");
}

}  // namespace
