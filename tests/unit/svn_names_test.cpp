/*
 * Table tests for the svn_names checks: names that go into access files, values that must hold no
 * line break or NUL, the allowed rights strings, and canonical project paths. Each table pairs an
 * input with the expected result. Failures print the input in quotes so that blanks and control
 * characters show.
 */
#include "app/model/svn_names.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Shared by the name and value tables; valid is the expected return of the check.
struct NameCase {
  std::string name;
  bool valid;
};

TEST(SvnNames, NamesThatWouldBreakTheAccessFilesAreRefused) {
  // Refused names are the empty name, a lone "*", the characters = : , [ ] # and line breaks or
  // NUL, leading or trailing blanks or tabs, and a leading @, &, ~ or $. The same marker
  // characters later in a name are accepted. Literals with the s suffix keep their embedded NUL;
  // without it the string would end at the NUL.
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
  // The empty value and every printable character pass; only \n, \r and NUL are refused anywhere
  // in the value.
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

TEST(SvnNames, OnlyTheThreeAccessModesAreRights) {
  // Only these three exact strings are valid, so order, letter case, blanks and extra letters all
  // fail.
  for (const char* acl : {"", "r", "rw"}) EXPECT_TRUE(svn_names::IsValidAclName(acl)) << acl;
  for (const char* acl : {"w", "R", "RW", "wr", "rw ", " r", "rwx", "no"}) {
    EXPECT_FALSE(svn_names::IsValidAclName(acl)) << '"' << acl << '"';
  }
}

TEST(SvnNames, ProjectPathsTakeTheFormSvnserveAccepts) {
  struct PathCase {
    std::string path;
    std::optional<std::string> canonical;
  };
  // Repeated slashes collapse, "." segments drop, a trailing slash goes and a leading slash is
  // added, so "//trunk//src///" becomes "/trunk/src". A ".." segment, a line break, NUL or a
  // bracket gives nullopt. "..." and "..x" are ordinary names, not parent references.
  const PathCase cases[] = {
      {"/", "/"},
      {"", "/"},
      {"/trunk", "/trunk"},
      {"trunk", "/trunk"},
      {"/trunk/", "/trunk"},
      {"//trunk//src///", "/trunk/src"},
      {"/./trunk/./src/.", "/trunk/src"},
      {"/.", "/"},
      {"///", "/"},
      {"/a b/名字/x:y=z#w", "/a b/名字/x:y=z#w"},  // svnserve takes these inside a path
      {"/...", "/..."},
      {"/.hidden/..x", "/.hidden/..x"},
      {"/trunk/..", std::nullopt},
      {"/../etc", std::nullopt},
      {"..", std::nullopt},
      {"/a\nb", std::nullopt},
      {"/a\rb", std::nullopt},
      {"/a\0b"s, std::nullopt},
      {"/a]b", std::nullopt},
      {"/a[b", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(svn_names::CanonicalProjectPath(c.path), c.canonical) << '"' << c.path << '"';
  }
}

}  // namespace
