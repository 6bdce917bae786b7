/*
 * Checks RenderAccessFiles from three sides. Exact authz and passwd text is compared for given
 * snapshots, including a table of layout edge cases. Snapshots that would break a file or change
 * its meaning must be refused with an error that quotes the value. Finally /usr/bin/svnauthz
 * validates every rendered table case and reports the rights it grants. Snapshot tuples read as
 * members {group, user}, root user rules {user, access}, root role rules {access, user, group},
 * project user rules {path, project, access, user}, project role rules {path, project, access,
 * user, group} and accounts {name, password}.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/service/access_files.h"
#include "base/subprocess.h"

namespace {

using repo_service::AclSnapshot;
using repo_service::RenderAccessFiles;
using testing::HasSubstr;
using testing::Not;
using namespace std::string_literals;

// On refusal, returns a marker holding the error instead of the file. The EXPECT_TRUE already
// records the failure, and the mismatch then shows why.
std::string Authz(const AclSnapshot& snapshot) {
  auto [files, error] = RenderAccessFiles(snapshot);
  EXPECT_TRUE(files.has_value()) << error;
  return files ? files->authz : "(refused: " + error + ")";
}

// Layout: [groups] first, then [/] with direct user rules before role lines, then one
// "[project:path]" section per place, with a blank line between sections.
TEST(AccessRender, LaysOutGroupsThenRootThenProjectSections) {
  AclSnapshot s;
  s.members = {{"dev", "alice"}, {"dev", "bob"}};
  s.root_user_rules = {{"alice", "rw"}};
  s.root_role_rules = {{"r", "", "dev"}};
  s.project_user_rules = {{"/trunk", "web", "rw", "bob"}};
  s.accounts = {{"alice", "secret a"}, {"bob", "pw=b:c"}};
  auto [files, error] = RenderAccessFiles(s);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->authz,
            "[groups]\n"
            "dev = alice,bob\n"
            "\n"
            "[/]\n"
            "alice = rw\n"
            "@dev = r\n"
            "\n"
            "[web:/trunk]\n"
            "bob = rw\n");
  EXPECT_EQ(files->passwd, "[users]\nalice = secret a\nbob = pw=b:c\n");
}

// Both headers are written even when there is nothing under them.
TEST(AccessRender, AnEmptyDatabaseGivesTheTwoHeadersAlone) {
  auto [files, error] = RenderAccessFiles(AclSnapshot{});
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->authz, "[groups]\n");
  EXPECT_EQ(files->passwd, "[users]\n");
}

/// A snapshot and the authz it must give; also the table that svnauthz checks below.
struct RenderCase {
  // Printed with any failure, so the case can be told apart in the loop.
  const char* what;
  AclSnapshot snapshot;
  std::string authz;
};

std::vector<RenderCase> RenderCases() {
  std::vector<RenderCase> cases;
  {
    // Nobody is named, so the sections get no lines, yet [/] and [web:/] are still written.
    RenderCase c{"a role held by an assignment naming nobody still opens its section", {}, ""};
    c.snapshot.root_role_rules = {{"rw", "", ""}};
    c.snapshot.project_role_rules = {{"/", "web", "r", "", ""}};
    c.authz = "[groups]\n\n[/]\n\n[web:/]\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"an assignment naming a user and a group gives the user line, then the group line", {}, ""};
    // Each assignment writes its user line and then its group line, and each project section
    // repeats them with its own access.
    c.snapshot.members = {{"dev", "carol"}};
    c.snapshot.root_role_rules = {{"r", "alice", "dev"}, {"rw", "bob", ""}};
    c.snapshot.project_role_rules = {{"/doc", "web", "rw", "alice", "dev"}};
    c.authz = "[groups]\ndev = carol\n\n[/]\nalice = r\n@dev = r\nbob = rw\n\n[web:/doc]\nalice = rw\n@dev = rw\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"a group named by a rule but without members is defined empty, once", {}, ""};
    // Groups with members come first; a group named only by rules follows as an empty definition,
    // in the order first seen (qa from the root rules before ops), and qa is written once though
    // named twice.
    c.snapshot.members = {{"dev", "alice"}};
    c.snapshot.root_role_rules = {{"r", "", "qa"}, {"r", "", "dev"}};
    c.snapshot.project_role_rules = {{"/", "web", "rw", "", "qa"}, {"/", "web", "r", "", "ops"}};
    c.authz = "[groups]\ndev = alice\nqa = \nops = \n\n[/]\n@qa = r\n@dev = r\n\n[web:/]\n@qa = rw\n@ops = r\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"direct rules come before role lines, duplicates and all", {}, ""};
    // Both direct alice rules stay, then each assignment adds its own "alice = r" before its group
    // line, so alice appears four times in [/].
    c.snapshot.members = {{"dev", "alice"}, {"ops", "alice"}};
    c.snapshot.root_user_rules = {{"alice", "r"}, {"alice", "rw"}};
    c.snapshot.root_role_rules = {{"r", "alice", "dev"}, {"r", "alice", "ops"}};
    c.snapshot.project_user_rules = {{"/x", "web", "r", "bob"}};
    c.snapshot.project_role_rules = {{"/x", "web", "rw", "bob", ""}};
    c.authz =
        "[groups]\ndev = alice\nops = alice\n\n[/]\nalice = r\nalice = rw\nalice = r\n@dev = r\nalice = r\n@ops = r\n"
        "\n[web:/x]\nbob = r\nbob = rw\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"paths of one place share one section; sections keep the order first seen", {}, ""};
    // "/trunk/", "trunk" and "//trunk/./" in web all clean to "/trunk" and share one section. An
    // empty access gives "dave = ". Project user rules are laid out before role rules, so web:/
    // from the role rule comes last, after api:/.
    c.snapshot.project_user_rules = {{"/trunk/", "web", "r", "alice"},
                                     {"/", "api", "r", "carol"},
                                     {"trunk", "web", "rw", "bob"},
                                     {"//trunk/./", "web", "", "dave"}};
    c.snapshot.project_role_rules = {{"/trunk", "web", "r", "erin", ""}, {"/", "web", "r", "frank", ""}};
    c.snapshot.root_user_rules = {{"root", "rw"}};
    c.authz =
        "[groups]\n\n[/]\nroot = rw\n\n[web:/trunk]\nalice = r\nbob = rw\ndave = \nerin = r\n\n[api:/]\ncarol = r\n"
        "\n[web:/]\nfrank = r\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"nameless users and groups write no line", {}, ""};
    // Lines with an empty group or user name are dropped, but the sections they would open are
    // still written.
    c.snapshot.members = {{"", "alice"}, {"dev", ""}, {"dev", "bob"}};
    c.snapshot.root_user_rules = {{"", "r"}};
    c.snapshot.root_role_rules = {{"r", "", ""}};
    c.snapshot.project_user_rules = {{"/a", "web", "r", ""}};
    c.authz = "[groups]\ndev = bob\n\n[/]\n\n[web:/a]\n";
    cases.push_back(c);
  }
  {
    RenderCase c{"names that svnserve takes as they are", {}, ""};
    // Non-ASCII names, blanks, '@', '=' and '#' in paths and project names are written as they
    // are.
    c.snapshot.members = {{"研发", "张三"}, {"研发", "li si"}, {"a.b-c_d", "x@y"}};
    c.snapshot.root_role_rules = {{"r", "", "研发"}, {"rw", "", "a.b-c_d"}};
    c.snapshot.project_user_rules = {{"/分支/a b/x=y#z", "项目 1", "rw", "张三"}};
    c.authz =
        "[groups]\n研发 = 张三,li si\na.b-c_d = x@y\n\n[/]\n@研发 = r\n@a.b-c_d = rw\n\n[项目 1:/分支/a b/x=y#z]\n"
        "张三 = rw\n";
    cases.push_back(c);
  }
  return cases;
}

TEST(AccessRender, EdgeCasesOfTheAuthzLayout) {
  for (const auto& c : RenderCases()) EXPECT_EQ(Authz(c.snapshot), c.authz) << c.what;
}

TEST(AccessRender, PasswdListsNamedAccountsInSnapshotOrder) {
  AclSnapshot s;
  // An account without a name is dropped; an empty password gives "amy = ", and blanks around a
  // password are kept.
  s.accounts = {{"zed", "z"}, {"", "lost"}, {"amy", ""}, {"bo", " padded  "}};
  auto [files, error] = RenderAccessFiles(s);
  ASSERT_TRUE(files) << error;
  EXPECT_EQ(files->passwd, "[users]\nzed = z\namy = \nbo =  padded  \n");
}

TEST(AccessRender, RefusesWhatWouldBreakOrChangeAFile) {
  struct Refusal {
    const char* what;
    AclSnapshot snapshot;
    // The error must contain this text; it is a quoted value, except for the line-break case,
    // which checks the group name up to its break.
    std::string names;  // the error must name the offending value
  };
  std::vector<Refusal> cases;
  auto add = [&](const char* what, std::string names, auto fill) {
    Refusal r{what, {}, std::move(names)};
    fill(r.snapshot);
    cases.push_back(std::move(r));
  };
  add("access mode", "\"w\"", [](AclSnapshot& s) { s.root_user_rules = {{"alice", "w"}}; });
  add("access mode of a role rule", "\"read\"", [](AclSnapshot& s) {
    s.project_role_rules = {{"/", "web", "read", "", ""}};
  });
  add("user holding '='", "\"a=b\"", [](AclSnapshot& s) { s.root_user_rules = {{"a=b", "r"}}; });
  add("user from a role holding ':'", "\"a:b\"", [](AclSnapshot& s) { s.root_role_rules = {{"r", "a:b", ""}}; });
  add("group starting with '@'", "\"@x\"", [](AclSnapshot& s) { s.root_role_rules = {{"r", "", "@x"}}; });
  // A line break in a name would let it add its own rule line, here "alice = rw".
  add("member group with a line break", "dev\n", [](AclSnapshot& s) { s.members = {{"dev\nalice = rw", "bob"}}; });
  add("member with a blank at the end", "\"bob \"", [](AclSnapshot& s) { s.members = {{"dev", "bob "}}; });
  add("path with '..'", "\"/trunk/../x\"", [](AclSnapshot& s) {
    s.project_user_rules = {{"/trunk/../x", "web", "r", "a"}};
  });
  add("path with ']'", "\"/a]\"", [](AclSnapshot& s) { s.project_role_rules = {{"/a]", "web", "r", "a", ""}}; });
  add("project with ':'", "\"we:b\"", [](AclSnapshot& s) { s.project_user_rules = {{"/", "we:b", "r", "a"}}; });
  add("project with '['", "\"w[eb\"", [](AclSnapshot& s) { s.project_user_rules = {{"/", "w[eb", "r", "a"}}; });
  // The s suffix keeps the NUL inside the std::string; the expected text stops before it.
  add("project with a NUL", "\"w", [](AclSnapshot& s) { s.project_user_rules = {{"/", "w\0b"s, "r", "a"}}; });
  add("project without a name", "\"\"", [](AclSnapshot& s) { s.project_role_rules = {{"/", "", "r", "a", ""}}; });
  add("account name", "\" alice\"", [](AclSnapshot& s) { s.accounts = {{" alice", "pw"}}; });
  // Refused for the line break, and the check below requires that the password itself never shows
  // in the error.
  add("password with a line break", "\"alice\"", [](AclSnapshot& s) { s.accounts = {{"alice", "hunter2\nbob = x"}}; });
  add("password with a NUL", "\"alice\"", [](AclSnapshot& s) { s.accounts = {{"alice", "hunter2\0"s}}; });
  for (const auto& c : cases) {
    auto [files, error] = RenderAccessFiles(c.snapshot);
    EXPECT_FALSE(files.has_value()) << c.what;
    EXPECT_THAT(error, HasSubstr(c.names)) << c.what;
    // Applies to every case: no error may repeat password text.
    EXPECT_THAT(error, Not(HasSubstr("hunter2"))) << c.what;
  }
}

// --- What Subversion itself makes of the rendered files ----------------------------------

class AccessRenderSvnauthz : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern holds the new directory's
    // name afterwards; the ASSERT ends the test when it fails.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-authz-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Save(const std::string& text) {
    const std::string path = (dir_ / "authz").string();
    // Binary and truncating, so svnauthz reads exactly the rendered bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  base::ProcessResult Svnauthz(std::vector<std::string> args) {
    base::ProcessLimits limits;
    limits.timeout = std::chrono::seconds(30);
    // Bounded at 30 seconds, so a hung svnauthz fails the test instead of blocking it.
    return base::RunProcess("/usr/bin/svnauthz", args, {}, limits);
  }

  std::filesystem::path dir_;
};

TEST_F(AccessRenderSvnauthz, ValidateAcceptsEveryRenderedFile) {
  for (const auto& c : RenderCases()) {
    // Runs on the same cases as EdgeCasesOfTheAuthzLayout, so each checked layout is also one
    // Subversion accepts.
    const auto run = Svnauthz({"validate", Save(Authz(c.snapshot))});
    EXPECT_TRUE(run.Succeeded()) << c.what << ": " << run.error_output;
  }
}

TEST_F(AccessRenderSvnauthz, SubversionGrantsWhatTheRulesSay) {
  AclSnapshot s;
  s.members = {{"dev", "alice"}, {"dev", "bob"}};
  s.root_user_rules = {{"carol", "r"}};
  s.root_role_rules = {{"r", "", "dev"}};
  // The empty access at /secret should deny alice there, though [/] grants her r through dev; qa
  // has no members and comes out as an empty group.
  s.project_user_rules = {{"/trunk/", "web", "rw", "bob"}, {"/secret", "web", "", "alice"}};
  s.project_role_rules = {{"/trunk", "web", "rw", "dave", "qa"}};
  const std::string authz = Save(Authz(s));
  struct Access {
    std::string user, path, rights;
  };
  // "no" is the answer for no access. alice reads /trunk through dev from [/]; bob's rw at /trunk
  // reaches /trunk/src. dave gets rw only at /trunk through his role, and erin, named nowhere,
  // gets nothing.
  const Access expected[] = {
      {"alice", "/", "r"},         {"alice", "/trunk", "r"},  {"alice", "/secret", "no"},
      {"bob", "/trunk/src", "rw"}, {"bob", "/branches", "r"}, {"carol", "/trunk", "r"},
      {"dave", "/trunk", "rw"},    {"dave", "/", "no"},       {"erin", "/", "no"},
  };
  for (const auto& a : expected) {
    // Every query names the web repository, so the web sections apply together with [/].
    const auto run = Svnauthz({"accessof", "--username", a.user, "--repository", "web", "--path", a.path, authz});
    EXPECT_TRUE(run.Succeeded()) << run.error_output;
    EXPECT_EQ(run.output, a.rights + "\n") << a.user << " at " << a.path;
  }
}

}  // namespace
