/*
 * Checks what ReadAclSnapshot reads for one repository root and what SyncRepoAcl2Local writes from
 * it. The AccessSnapshot fixture fills the test database with users, groups, memberships, role
 * assignments, and root and project rules of two roots. It creates rows of each kind and then
 * deletes some of them. The snapshot tests turn each snapshot row into a list of fields and
 * compare those lists. AccessSync adds a temporary configuration directory holding an old authz
 * and passwd pair. It then either runs the sync into that directory and asks svnauthz what each
 * user may reach, or checks that a failed run leaves the old pair byte for byte.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/initialize/database.h"
#include "app/model/do/groups.h"
#include "app/model/do/project_users.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "app/service/access_files.h"
#include "app/service/repo_service.h"
#include "base/subprocess.h"
#include "temp_database.h"

namespace {

namespace fs = std::filesystem;
using repo_service::AclSnapshot;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using Fields = std::vector<std::string>;

// Snapshot rows as plain field lists, so that they compare whatever their order.
Fields F(const AclSnapshot::Member& m) { return {m.group_py_name, m.user_name}; }
Fields F(const AclSnapshot::RootUserRule& r) { return {r.user_name, r.acl_name}; }
Fields F(const AclSnapshot::RootRoleRule& r) { return {r.acl_name, r.user_name, r.group_py_name}; }
Fields F(const AclSnapshot::ProjectUserRule& r) { return {r.proj_path, r.proj_name, r.acl_name, r.user_name}; }
Fields F(const AclSnapshot::ProjectRoleRule& r) {
  return {r.proj_path, r.proj_name, r.acl_name, r.user_name, r.group_py_name};
}
Fields F(const AclSnapshot::Account& a) { return {a.user_name, a.password}; }
// Maps each row through the F overload for its type and keeps the snapshot's order, so ElementsAre
// checks the order as well and UnorderedElementsAre does not.
template <class Row>
std::vector<Fields> All(const std::vector<Row>& rows) {
  std::vector<Fields> out;
  for (const auto& row : rows) out.push_back(F(row));
  return out;
}

// Root ids and role ids. kNobodysRole gets only an assignment with neither user nor group, and no
// project rule names it.
constexpr std::uint64_t kRoot = 1, kOtherRoot = 2, kRole = 7, kNobodysRole = 8;

/// A database holding two roots' rules, with deleted rows of every kind mixed in.
class AccessSnapshot : public testing::Test {
 protected:
  // Each row is created through the record layer, which sets its ID. Deleted creates a row and
  // then deletes it by that ID, which is how each kind of deleted row arises. The text
  // InitDatabaseTable prints goes to a stream no test reads.
  void SetUp() override {
    testing_support::ScopedConfig ini("");
    std::ostringstream out;
    initialize::InitDatabaseTable(out);

    const auto alice = User("alice"), bob = User("bob"), carol = User("carol"), dave = User("dave");
    // Carol's account is deleted while the rows below still point at her id. The snapshot
    // therefore drops her membership, her rules and her account, and keeps only the group of her
    // role assignment.
    model::DeleteByID<model::Users>(carol);
    const auto dev = Group("dev"), ops = Group("ops"), qa = Group("qa");

    Add(model::UserGroup{{}, alice, dev});
    Add(model::UserGroup{{}, alice, dev});  // the same membership twice: one row in the snapshot
    Add(model::UserGroup{{}, bob, dev});
    Add(model::UserGroup{{}, carol, dev});
    // Dave's membership is deleted, so ops holds only alice in the snapshot.
    Deleted(model::UserGroup{{}, dave, ops});
    Add(model::UserGroup{{}, alice, ops});

    // The fields after the base are role, user and group, with 0 meaning none. kRole goes to bob,
    // to the group dev, and to alice with ops.
    Add(model::RoleGroupUser{{}, kRole, bob, 0});
    Add(model::RoleGroupUser{{}, kRole, 0, dev});
    Add(model::RoleGroupUser{{}, kRole, alice, ops});
    Add(model::RoleGroupUser{{}, kRole, carol, qa});  // a deleted user: only the group stays
    Deleted(model::RoleGroupUser{{}, kRole, dave, 0});
    // This empty assignment is what turns kNobodysRole's root rule into a row with an empty user
    // and an empty group.
    Add(model::RoleGroupUser{{}, kNobodysRole, 0, 0});
    Add(model::RoleGroupUser{{}, 0, dave, 0});  // holds no role: no role-less rule reaches it

    // The two identical rules collapse to one alice rw row. Dave's rule is deleted and carol's
    // account is deleted, so only alice keeps a user rule on kRoot.
    Add(RootRule(kRoot, alice, 0, "rw"));
    Add(RootRule(kRoot, alice, 0, "rw"));
    Deleted(RootRule(kRoot, dave, 0, "r"));
    Add(RootRule(kRoot, carol, 0, "r"));
    // Of kRole's two root rules only the live r rule remains, and it pairs with each of kRole's
    // four live assignments.
    Add(RootRule(kRoot, 0, kRole, "r"));
    Deleted(RootRule(kRoot, 0, kRole, "rw"));
    Add(RootRule(kRoot, 0, kNobodysRole, "rw"));
    // Rules of kOtherRoot must not reach a snapshot of kRoot.
    Add(RootRule(kOtherRoot, bob, 0, "rw"));
    Add(RootRule(kOtherRoot, 0, kRole, "rw"));

    const auto web = Project(kRoot, "web"), old = Project(kRoot, "old"), other = Project(kOtherRoot, "other");
    // old is deleted after creation, so its rules below must drop even though they are live
    // themselves. other belongs to kOtherRoot.
    model::DeleteByID<model::RepoProject>(old);
    // On web only the /trunk rules survive. Both /x rules are deleted, and /y names carol.
    Add(ProjectRule(web, "/trunk", bob, 0, "rw"));
    Add(ProjectRule(web, "/trunk", 0, kRole, "r"));
    Deleted(ProjectRule(web, "/x", alice, 0, "r"));
    Deleted(ProjectRule(web, "/x", 0, kRole, "r"));
    Add(ProjectRule(web, "/y", carol, 0, "r"));
    Add(ProjectRule(old, "/", alice, 0, "r"));
    Add(ProjectRule(old, "/", 0, kRole, "r"));
    Add(ProjectRule(other, "/", alice, 0, "r"));
    Add(ProjectRule(other, "/", 0, kRole, "r"));
  }

  // Creates the record and returns the ID that Create set on it. A failed create counts as a
  // non-fatal test failure.
  template <class R>
  std::uint64_t Add(R record) {
    EXPECT_TRUE(model::Create(record).Ok());
    return record.ID;
  }
  // Leaves a row that exists in the table but counts as deleted.
  template <class R>
  void Deleted(R record) {
    model::DeleteByID<R>(Add(record));
  }
  // Each password is the name followed by " pw", and the passwd expectations in AccessSync rely on
  // this.
  std::uint64_t User(const std::string& name) {
    model::Users user;
    user.UserName = name;
    user.Password = name + " pw";
    return Add(user);
  }
  std::uint64_t Group(const std::string& py_name) {
    model::Groups group;
    group.GroupPyName = py_name;
    group.GroupName = py_name;
    return Add(group);
  }
  std::uint64_t Project(std::uint64_t repo, const std::string& name) {
    model::RepoProject project;
    project.RepoId = repo;
    project.ProjName = name;
    return Add(project);
  }
  // A builder only: nothing is stored until Add or Deleted receives the result. A user or role of
  // 0 means none.
  static model::RepoUsers RootRule(std::uint64_t repo, std::uint64_t user, std::uint64_t role, std::string acl) {
    model::RepoUsers rule;
    rule.RepoId = repo;
    rule.UserId = user;
    rule.RoleId = role;
    rule.AclName = std::move(acl);
    return rule;
  }
  static model::ProjectUsers ProjectRule(std::uint64_t project, std::string path, std::uint64_t user,
                                         std::uint64_t role, std::string acl) {
    model::ProjectUsers rule;
    rule.ProjId = project;
    rule.ProjPath = std::move(path);
    rule.UserId = user;
    rule.RoleId = role;
    rule.AclName = std::move(acl);
    return rule;
  }

  testing_support::TempDatabase db_;
};

TEST_F(AccessSnapshot, ReadsLiveRowsOfTheOneRootOnly) {
  // The result carries an error text when the read fails, and the assertion prints it.
  auto [s, result] = repo_service::ReadAclSnapshot(kRoot);
  ASSERT_TRUE(result.Ok()) << *result.error;
  EXPECT_THAT(All(s.members),
              UnorderedElementsAre(Fields{"dev", "alice"}, Fields{"dev", "bob"}, Fields{"ops", "alice"}));
  EXPECT_THAT(All(s.root_user_rules), ElementsAre(Fields{"alice", "rw"}));
  // Each live kRole assignment paired with the r rule. The user is empty where the assignment
  // names none or names a deleted account, and the group is empty where none is named. The last
  // row comes from kNobodysRole.
  EXPECT_THAT(All(s.root_role_rules),
              UnorderedElementsAre(Fields{"r", "bob", ""}, Fields{"r", "", "dev"}, Fields{"r", "alice", "ops"},
                                   Fields{"r", "", "qa"}, Fields{"rw", "", ""}));
  EXPECT_THAT(All(s.project_user_rules), ElementsAre(Fields{"/trunk", "web", "rw", "bob"}));
  // The /trunk r rule crossed with the same four kRole assignments. kNobodysRole has no project
  // rule, so it adds no row here.
  EXPECT_THAT(
      All(s.project_role_rules),
      UnorderedElementsAre(Fields{"/trunk", "web", "r", "bob", ""}, Fields{"/trunk", "web", "r", "", "dev"},
                           Fields{"/trunk", "web", "r", "alice", "ops"}, Fields{"/trunk", "web", "r", "", "qa"}));
  // Dave's account stays although all his rows were deleted; carol's deleted account does not. The
  // order is checked as well.
  EXPECT_THAT(All(s.accounts),
              ElementsAre(Fields{"alice", "alice pw"}, Fields{"bob", "bob pw"}, Fields{"dave", "dave pw"}));
}

TEST_F(AccessSnapshot, DropsRepeatedRowsOfALargeRootKeepingTheFirstInOrder) {
  // Enough rows that the table of rows seen grows several times before the repeats come.
  constexpr int kPaths = 3000;
  // A recursive CTE yields i from 0 to kPaths - 1, which is 3000 numbers.
  const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(kPaths - 1) + ") ";
  // Adds bob's user rules on web at /p0 to /p2999, with r for even i and rw for odd i. For
  // example, /p0 gets r and /p1 gets rw.
  const std::string insert =
      numbers +
      "INSERT INTO project_users (proj_path, proj_id, user_id, role_id, is_admin, acl_name) "
      "SELECT '/p' || i, (SELECT id FROM repo_projects WHERE proj_name = 'web'), "
      "(SELECT id FROM users WHERE user_name = 'bob'), 0, 0, CASE WHEN i % 2 = 0 THEN 'r' ELSE 'rw' END FROM n";
  ASSERT_TRUE(model::Execute(insert, {}).Ok());
  ASSERT_TRUE(model::Execute(insert, {}).Ok());  // every rule again, after all the first ones
  // The same paths with the other right: not repeats.
  ASSERT_TRUE(model::Execute(numbers +
                                 "INSERT INTO project_users (proj_path, proj_id, user_id, role_id, is_admin, acl_name) "
                                 "SELECT '/p' || i, (SELECT id FROM repo_projects WHERE proj_name = 'web'), "
                                 "(SELECT id FROM users WHERE user_name = 'bob'), 0, 0, "
                                 "CASE WHEN i % 2 = 0 THEN 'rw' ELSE 'r' END FROM n WHERE i < 10",
                             {})
                  .Ok());

  auto [s, result] = repo_service::ReadAclSnapshot(kRoot);
  ASSERT_TRUE(result.Ok()) << *result.error;
  // The /trunk rule from SetUp comes first, then each /pi once in the order of the first insert,
  // then the ten rows with the opposite right. So /p0 r sits near the start and /p0 rw near the
  // end.
  std::vector<Fields> expected{{"/trunk", "web", "rw", "bob"}};
  for (int i = 0; i < kPaths; ++i) expected.push_back({"/p" + std::to_string(i), "web", i % 2 ? "rw" : "r", "bob"});
  for (int i = 0; i < 10; ++i) expected.push_back({"/p" + std::to_string(i), "web", i % 2 ? "r" : "rw", "bob"});
  // EXPECT_EQ on the whole vector checks the count, the order and every field at once.
  EXPECT_EQ(All(s.project_user_rules), expected);
}

/// A configuration directory holding an old pair, as an administrator prepares it.
class AccessSync : public AccessSnapshot {
 protected:
  void SetUp() override {
    AccessSnapshot::SetUp();
    // mkdtemp replaces the XXXXXX in the buffer itself and returns null on failure, so on success
    // the buffer holds the created path.
    std::string pattern = (fs::temp_directory_path() / "tarn-sync-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    conf_ = pattern;
    // Each ofstream temporary flushes and closes at the end of its statement, so both files are
    // complete before a test starts.
    std::ofstream(conf_ / "authz") << kOldAuthz;
    std::ofstream(conf_ / "passwd") << kOldPasswd;
    tools_.svnauthz = "/usr/bin/svnauthz";
  }
  // Removes the directory together with whatever a run wrote into it.
  void TearDown() override { fs::remove_all(conf_); }

  std::string Read(const std::string& name) {
    std::ifstream in(conf_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs svnauthz accessof against the authz the sync wrote. The tool's answer ends in a newline.
  // A run that fails returns "failed: " followed by its error output, so a mismatch shows why.
  std::string AccessOf(const std::string& user, const std::string& repo, const std::string& path) {
    const auto run = base::RunProcess("/usr/bin/svnauthz", {"accessof", "--username", user, "--repository", repo,
                                                            "--path", path, (conf_ / "authz").string()});
    return run.Succeeded() ? run.output : "failed: " + run.error_output;
  }

  static constexpr const char* kOldAuthz = "[groups]\n\n[/]\nold = rw\n";
  static constexpr const char* kOldPasswd = "[users]\nold = old\n";
  fs::path conf_;
  repo_service::SvnTools tools_;
};

TEST_F(AccessSync, WritesWhatTheRootsRulesGrant) {
  ASSERT_EQ(repo_service::SyncRepoAcl2Local(kRoot, conf_.string(), tools_), std::nullopt);
  // Every live account is listed with its stored password, in a fixed order.
  EXPECT_EQ(Read("passwd"), "[users]\nalice = alice pw\nbob = bob pw\ndave = dave pw\n");
  EXPECT_EQ(AccessOf("alice", "web", "/"), "rw\n");     // her own root rule
  EXPECT_EQ(AccessOf("bob", "web", "/trunk"), "rw\n");  // his own project rule, beside the role's r
  EXPECT_EQ(AccessOf("bob", "other", "/"), "r\n");      // the role's root rule; the other root's rw is not here
  EXPECT_EQ(AccessOf("dave", "web", "/"), "no\n");      // his assignment and his rule are deleted
  EXPECT_EQ(AccessOf("carol", "web", "/y"), "no\n");    // a deleted account
}

TEST_F(AccessSync, ARunThatCannotReadOrRenderLeavesTheFiles) {
  struct Failure {
    const char* what;
    std::function<void()> arrange;
    std::string reason;
  };
  // In this order: the broken name stays while the query fails, which must stop the run first.
  const Failure failures[] = {
      // Saves refuse such a name now; rows written before that rule existed may still hold one.
      {"a stored name that would break authz",
       [this] {
         // Eve is saved under a plain name, renamed by raw SQL to one holding '=', and given a
         // root rule so that rendering reaches her.
         const std::uint64_t eve = User("eve");
         ASSERT_TRUE(model::Exec("UPDATE users SET user_name = 'eve=rw' WHERE id = ?", {eve}).Ok());
         Add(RootRule(kRoot, eve, 0, "r"));
       },
       "eve=rw"},
      {"a query that fails", [] { ASSERT_TRUE(model::Exec("DROP TABLE role_group_users", {}).Ok()); },
       "reading the access rules failed"},
  };
  // Cases are not undone between runs, so the second case runs with eve still stored.
  for (const auto& f : failures) {
    f.arrange();
    const auto error = repo_service::SyncRepoAcl2Local(kRoot, conf_.string(), tools_);
    ASSERT_TRUE(error.has_value()) << f.what;
    EXPECT_THAT(*error, testing::HasSubstr(f.reason)) << f.what;
    // After either failure both files still hold the old text, unchanged byte for byte.
    EXPECT_EQ(Read("authz"), kOldAuthz) << f.what;
    EXPECT_EQ(Read("passwd"), kOldPasswd) << f.what;
  }
}

}  // namespace
