#include "app/model/svn_names.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct NameCase {
  std::string name;
  bool valid;
};

TEST(SvnNames, NamesThatWouldBreakTheAccessFilesAreRefused) {
  const NameCase cases[] = {
      {"alice", true},
      {"zhang.san-2", true},
      {"张三", true},
      {"a b", true},  // inner blanks are fine; only the ends are trimmed by svnserve
      {"a@b", true},  // the markers only mean something at the start
      {"a*", true},
      {"", false},
      {"*", false},
      {"a\nb", false},
      {"a\rb", false},
      {"a\0b"s, false},
      {"a=b", false},
      {"a:b", false},
      {"a,b", false},
      {"[a", false},
      {"a]", false},
      {"a#b", false},
      {" a", false},
      {"a ", false},
      {"\ta", false},
      {"a\t", false},
      {"@devs", false},
      {"&alias", false},
      {"~alice", false},
      {"$authenticated", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(svn_names::IsValidSvnName(c.name), c.valid) << '"' << c.name << '"';
  }
}

TEST(SvnNames, SafeValuesHoldNoLineBreakOrNul) {
  const NameCase cases[] = {
      {"", true},
      {"p@ss w=rd:#,[]", true},
      {" padded ", true},
      {"line\nbreak", false},
      {"carriage\rreturn", false},
      {"nul\0inside"s, false},
      {"trailing\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(svn_names::IsSafeSvnValue(c.name), c.valid) << '"' << c.name << '"';
  }
}

}  // namespace
