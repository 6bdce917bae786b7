/*
 * Tests the preview of a sync. PasswdChanges compares two passwd texts account by account, and
 * ValidateAuthzText checks an authz text with svnauthz. PreviewRepoAcl reads the authz and passwd
 * in a configuration directory and compares them with what the database's rules for root 1 render.
 * It reports a unified authz diff, a change per account, a valid flag and problems. The fixture
 * puts files on disk that differ from the rules in the database. The tests check the report, that
 * the directory is left as it was, that no password appears, and which broken files fail the whole
 * preview with kFiles.
 */
#include "app/service/access_preview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/initialize/database.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "temp_database.h"

namespace {

namespace fs = std::filesystem;
using repo_service::PasswdChange;
using testing::HasSubstr;
using testing::Not;

// Renders each change as "name: change" so the expectations read as text, keeping the order of the
// changes.
std::vector<std::string> Shown(const std::vector<PasswdChange>& changes) {
  std::vector<std::string> out;
  for (const auto& c : changes) out.push_back(c.user_name + ": " + c.change);
  return out;
}

TEST(PasswdChanges, ReadsBothFilesAsSvnserveDoes) {
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<std::string> changes;
  };
  // The cases show how the files are read. Spaces around a value and ':' as the separator are
  // accepted, and '#' lines are skipped. An indented line extends the value before it. Entries
  // outside [users] are ignored, an empty text holds no accounts, and a repeated name takes its
  // last value. The first case expects changes and additions in the order of the after text, then
  // removals.
  const Case cases[] = {
      {"added, changed and removed accounts", "[users]\nalice = a\nbob = b\ncarol = c\n",
       "[users]\nalice = a\nbob = B\ndave = d\n", {"bob: password changed", "dave: added", "carol: removed"}},
      {"the same entries written differently", "[users]\nalice=a  \n# note\nbob: b\n", "[users]\nalice = a\nbob = b\n", {}},
      {"an indented line continues the password before it", "[users]\nalice = a\n  more\n", "[users]\nalice = a\n",
       {"alice: password changed"}},
      {"only the [users] section holds accounts", "[other]\nalice = a\n", "[users]\nalice = a\n", {"alice: added"}},
      {"an empty file before the first sync", "", "[users]\nalice = a\n", {"alice: added"}},
      {"the last of a name written twice counts", "[users]\nalice = old\nalice = a\n", "[users]\nalice = a\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(repo_service::PasswdChanges(c.before, c.after)), c.changes) << c.what;
}

TEST(ValidateAuthzText, NamesTheFileAuthzInSvnauthzsComplaint) {
  repo_service::SvnTools tools;
  // A default SvnTools is used. A defined group passes, and passing is reported as nullopt.
  EXPECT_EQ(repo_service::ValidateAuthzText("[groups]\ndev = alice\n\n[/]\n@dev = r\n", tools), std::nullopt);
  // @missing refers to a group that [groups] does not define.
  const auto complaint = repo_service::ValidateAuthzText("[groups]\n\n[/]\n@missing = r\n", tools);
  ASSERT_TRUE(complaint.has_value());
  EXPECT_THAT(*complaint, HasSubstr("missing"));
  EXPECT_THAT(*complaint, Not(HasSubstr("tarn-authz-preview")));
}

/// A root whose files are on disk, and rules in the database that differ from them.
class AccessPreview : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ScopedConfig ini("");
    std::ostringstream out;
    initialize::InitDatabaseTable(out);
    conf_ = db_.Dir() / "conf";
    fs::create_directories(conf_);
    // On disk alice has r, and passwd holds alice's old password and carol, who has no account in
    // the database.
    Write("authz", "[groups]\n\n[/]\nalice = r\n");
    Write("passwd", "[users]\nalice = SECRET-alice-old\ncarol = SECRET-carol\n");
    // In the database alice has a new password and an rw rule on root 1, and bob exists only here.
    // A sync would therefore change alice's entry, add bob and drop carol.
    alice_ = User("alice", "SECRET-alice-new");
    User("bob", "SECRET-bob");
    model::RepoUsers rule;
    rule.RepoId = 1;
    rule.UserId = alice_;
    rule.AclName = "rw";
    ASSERT_TRUE(model::Create(rule).Ok());
  }
  std::uint64_t User(const std::string& name, const std::string& password) {
    model::Users user;
    user.UserName = name;
    user.Password = password;
    EXPECT_TRUE(model::Create(user).Ok());
    return user.ID;
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(conf_ / name, std::ios::binary) << text; }
  std::string Read(const std::string& name) {
    std::ifstream in(conf_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Everything the preview answers, as one text, for looking for what must not be there.
  static std::string Everything(const repo_service::AclPreview& p) {
    std::string all = p.authz_diff;
    for (const auto& c : p.passwd) all += c.user_name + c.change;
    for (const auto& problem : p.problems) all += problem;
    return all;
  }

  testing_support::TempDatabase db_;
  fs::path conf_;
  std::uint64_t alice_ = 0;
  repo_service::SvnTools tools_;
};

TEST_F(AccessPreview, ShowsTheChangesWritesNothingAndNeverAPassword) {
  // The authz's write time is taken before the preview, to show afterwards that the file was not
  // rewritten.
  const auto before = fs::last_write_time(conf_ / "authz");
  auto [preview, failure] = repo_service::PreviewRepoAcl(1, conf_.string(), tools_);
  ASSERT_TRUE(preview) << failure.reason;
  // The rendered authz differs from the file on disk only in alice's right. Both texts are four
  // lines long, hence the hunk header @@ -1,4 +1,4 @@.
  EXPECT_EQ(preview->authz_diff,
            "--- authz (on disk)\n+++ authz (after a sync)\n@@ -1,4 +1,4 @@\n [groups]\n \n [/]\n-alice = r\n+alice = rw\n");
  EXPECT_EQ(Shown(preview->passwd),
            (std::vector<std::string>{"alice: password changed", "bob: added", "carol: removed"}));
  EXPECT_TRUE(preview->valid);
  EXPECT_TRUE(preview->problems.empty());
  // Every stored password contains SECRET, so a password in the diff, the changes or the problems
  // would match here.
  EXPECT_THAT(Everything(*preview), Not(HasSubstr("SECRET")));
  EXPECT_EQ(Read("authz"), "[groups]\n\n[/]\nalice = r\n");
  EXPECT_EQ(fs::last_write_time(conf_ / "authz"), before);
  // Only authz and passwd remain; the preview leaves nothing else in the directory.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(conf_), {}).size(), 2u) << "no file left behind";
}

TEST_F(AccessPreview, RulesASyncWouldRefuseOrSvnauthzRejectsMakeItInvalid) {
  // A stand-in checker that rejects everything: what svnauthz says reaches the problems.
  repo_service::SvnTools rejecting = tools_;
  // The false program exits non-zero, and its name shows up in the single problem reported.
  rejecting.svnauthz = "false";
  auto [rejected, failure] = repo_service::PreviewRepoAcl(1, conf_.string(), rejecting);
  ASSERT_TRUE(rejected) << failure.reason;
  EXPECT_FALSE(rejected->valid);
  EXPECT_THAT(rejected->problems, testing::ElementsAre(HasSubstr("false")));

  // A name stored before saves checked names: the sync would refuse to write anything.
  ASSERT_TRUE(model::Exec("UPDATE users SET user_name = 'al=ice' WHERE id = ?", {alice_}).Ok());
  // A refused render still yields a preview, not a failure, but with no diff and no passwd
  // changes.
  auto [refused, failure2] = repo_service::PreviewRepoAcl(1, conf_.string(), tools_);
  ASSERT_TRUE(refused) << failure2.reason;
  EXPECT_FALSE(refused->valid);
  EXPECT_THAT(refused->problems, testing::ElementsAre(HasSubstr("al=ice")));
  EXPECT_EQ(refused->authz_diff, "");
  EXPECT_TRUE(refused->passwd.empty());
}

TEST_F(AccessPreview, FilesThatCannotBeReadOrAreNoTextFailTheWholePreview) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"no passwd", [&] { fs::remove(conf_ / "passwd"); }, "cannot find"},
      {"a directory in place of authz", [&] { fs::remove(conf_ / "authz"); fs::create_directory(conf_ / "authz"); },
       "not a regular file"},
      {"an authz that is no UTF-8 text", [&] { fs::remove(conf_ / "authz"); Write("authz", "[/]\nal\xffice = r\n"); },
       "not UTF-8 text"},
      {"an authz holding NUL", [&] { Write("authz", std::string("[/]\0", 4)); }, "not UTF-8 text"},
  };
  // passwd is reset before and after each case, because the first case removes it and the others
  // need it present.
  Write("passwd", "[users]\n");
  for (const Case& c : cases) {
    // The arranges act one after another on authz: the third case removes the directory the second
    // case made.
    c.arrange();
    auto [preview, failure] = repo_service::PreviewRepoAcl(1, conf_.string(), tools_);
    EXPECT_FALSE(preview.has_value()) << c.what;
    EXPECT_EQ(failure.kind, repo_service::AclPreviewFailure::kFiles) << c.what;
    EXPECT_THAT(failure.reason, HasSubstr(c.reason)) << c.what;
    Write("passwd", "[users]\n");
  }
  // A directory that does not exist also fails with kFiles.
  auto [missing_dir, failure] = repo_service::PreviewRepoAcl(1, (conf_ / "nowhere").string(), tools_);
  EXPECT_FALSE(missing_dir.has_value());
  EXPECT_EQ(failure.kind, repo_service::AclPreviewFailure::kFiles);
}

}  // namespace
