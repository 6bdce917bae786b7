/*
 * Tests the record layer over SQLite with a temporary database per test. It covers migration,
 * Create, soft deletes, record-pattern and text conditions, offset and limit, guarded updates, raw
 * queries, per-thread connections, the closed-database case, remembered counts, per-record
 * validation and transactions. The RecordLayer fixture migrates five tables before each test.
 * Stored reads through a separate read-only connection, showing the text actually in the file
 * apart from the layer's conversions and remembered counts. Each operation reports a DbResult with
 * Ok, NotFound, rows and error.
 */
#include "app/model/record_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/model/do/groups.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/roles.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/dto/page_role_group_user.h"
#include "app/model/dto/tree_group.h"
#include "app/model/transaction.h"
#include "temp_database.h"

namespace {

using model::DbResult;
using model::Table;
using model::Users;

// Stored time: date and time separated by a space, an optional fraction of one to nine digits
// ending in a non-zero digit, then a numeric offset.
const std::regex kStorageTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{0,8}[1-9])?[+-]\d\d:\d\d)");

class RecordLayer : public testing::Test {
 protected:
  void SetUp() override {
    for (const DbResult& r : {model::Migrate<Users>(), model::Migrate<model::Groups>(), model::Migrate<model::Roles>(),
                              model::Migrate<model::UserGroup>(), model::Migrate<model::RoleGroupUser>()}) {
      // A fatal assertion in SetUp stops the test before its body runs, so a test never runs on an
      // unmigrated table.
      ASSERT_TRUE(r.Ok()) << *r.error;
    }
  }

  // A second, independent connection, to see what is really stored.
  std::string Stored(const std::string& sql) {
    SQLite::Database raw(db_.Path(), SQLite::OPEN_READONLY);
    SQLite::Statement query(raw, sql);
    // The markers for no row and NULL cannot be confused with an empty text value.
    if (!query.executeStep()) return "(no row)";
    return query.getColumn(0).isNull() ? "(null)" : query.getColumn(0).getString();
  }

  Users AddUser(const std::string& name, bool admin = false) {
    Users user;
    user.UserName = name;
    user.Password = "pw-" + name;
    user.IsAdmin = admin;
    // Create fills the generated ID and both times into the record, so the returned copy carries
    // them.
    const DbResult r = model::Create(user);
    EXPECT_TRUE(r.Ok()) << r.error.value_or("");
    return user;
  }

  std::vector<std::string> Names(const std::vector<Users>& users) {
    std::vector<std::string> names;
    for (const auto& u : users) names.push_back(u.UserName);
    return names;
  }

  testing_support::TempDatabase db_;
};

TEST_F(RecordLayer, CreateStoresTimesAsLocalTextAndBooleansAsNumbers) {
  Users alice = AddUser("alice", true);
  // The first insert gets ID 1, and creation sets both times to the same value.
  EXPECT_EQ(alice.ID, 1u);
  EXPECT_FALSE(alice.CreatedAt.IsZero());
  EXPECT_EQ(alice.CreatedAt, alice.UpdatedAt);

  const std::string created = Stored("SELECT created_at FROM users");
  EXPECT_TRUE(std::regex_match(created, kStorageTime)) << created;
  EXPECT_EQ(Stored("SELECT deleted_at FROM users"), "(null)");
  // typeof shows booleans stored as INTEGER 1 and 0, not as text.
  EXPECT_EQ(Stored("SELECT typeof(is_admin) || ':' || is_admin || ',' || is_auth FROM users"), "integer:1,0");

  Users read;
  ASSERT_TRUE(Table<Users>().Where("id = ?", alice.ID).First(read).Ok());
  // The layer stores local-time text, so read-back is compared by instant rather than by
  // representation.
  EXPECT_TRUE(read.CreatedAt.SameInstant(alice.CreatedAt));
  EXPECT_EQ(read.Password, "pw-alice");
  EXPECT_TRUE(read.IsAdmin);
  EXPECT_FALSE(read.DeletedAt.has_value());

  // A given ID is kept; a zero value with a declared default takes the default.
  model::Groups group;
  group.ID = 50;
  group.GroupPyName = "dev";
  ASSERT_TRUE(model::Create(group).Ok());
  EXPECT_EQ(group.ID, 50u);
  EXPECT_EQ(Stored("SELECT group_pid FROM \"groups\" WHERE id = 50"), "0");
}

TEST_F(RecordLayer, SoftDeleteHidesRowsButKeepsUniqueKeys) {
  Users alice = AddUser("alice");
  AddUser("bob");
  // Deletion sets deleted_at; the second call matches no row because deleted rows are excluded.
  EXPECT_EQ(model::DeleteByID<Users>(alice.ID).rows, 1);
  EXPECT_EQ(model::DeleteByID<Users>(alice.ID).rows, 0);  // already deleted rows are not matched

  const std::string deleted_at = Stored("SELECT deleted_at FROM users WHERE id = 1");
  EXPECT_TRUE(std::regex_match(deleted_at, kStorageTime)) << deleted_at;

  Users found;
  const DbResult lookup = Table<Users>().Where("user_name = ?", "alice").First(found);
  // First on a hidden row reports NotFound, with that exact error text and zero rows.
  EXPECT_TRUE(lookup.NotFound());
  EXPECT_EQ(lookup.error, "record not found");
  EXPECT_EQ(lookup.rows, 0);
  std::int64_t count = -1;
  ASSERT_TRUE(Table<Users>().Count(count).Ok());
  // The count excludes the deleted row.
  EXPECT_EQ(count, 1);

  Users again;
  again.UserName = "alice";
  // The deleted row still holds its unique name, so re-creating it fails with a constraint error
  // that is not NotFound.
  const DbResult duplicate = model::Create(again);
  EXPECT_FALSE(duplicate.Ok());
  EXPECT_FALSE(duplicate.NotFound());
  EXPECT_EQ(duplicate.rows, 0);
  EXPECT_THAT(*duplicate.error, testing::HasSubstr("UNIQUE"));

  // A delete without any condition would mark every row: refused.
  EXPECT_FALSE(Table<Users>().Delete().Ok());
  EXPECT_EQ(Stored("SELECT count(*) FROM users WHERE deleted_at IS NULL"), "1");
}

TEST_F(RecordLayer, PatternConditionsAndFirst) {
  AddUser("a", true);
  AddUser("b");
  AddUser("c", true);

  Users admins;
  admins.IsAdmin = true;
  std::vector<Users> found;
  // A record pattern uses only its non-zero fields as equality conditions; false is zero, so this
  // form cannot select non-admins.
  ASSERT_TRUE(Table<Users>().Where(admins).Find(found).Ok());
  EXPECT_EQ(Names(found), (std::vector<std::string>{"a", "c"}));

  // An all-zero pattern adds no condition and so matches every row.
  ASSERT_TRUE(Table<Users>().Where(Users{}).Find(found).Ok());  // all-zero pattern: every row
  EXPECT_EQ(found.size(), 3u);

  Users by_name;
  by_name.UserName = "c";
  by_name.IsAdmin = true;
  ASSERT_TRUE(Table<Users>().Where(by_name).Find(found).Ok());
  EXPECT_EQ(Names(found), (std::vector<std::string>{"c"}));

  Users first;
  ASSERT_TRUE(Table<Users>().Where(admins).Order("id desc").Find(found).Ok());
  EXPECT_EQ(Names(found), (std::vector<std::string>{"c", "a"}));
  // First returns the lowest-id match here, "a", not the last one found.
  ASSERT_TRUE(Table<Users>().Where(admins).First(first).Ok());
  EXPECT_EQ(first.UserName, "a");

  Users untouched;
  untouched.UserName = "keep";
  const DbResult none = Table<Users>().Where("user_name = ? AND is_admin = ?", "b", true).First(untouched);
  EXPECT_TRUE(none.NotFound());
  // On NotFound the destination is left as it was.
  EXPECT_EQ(untouched.UserName, "keep");

  // Find with no match succeeds with an empty vector, unlike First.
  ASSERT_TRUE(Table<Users>().Where("user_name = ?", "zzz").Find(found).Ok());
  EXPECT_TRUE(found.empty());

  // Two placeholders with one argument fail with an error that is not NotFound.
  const DbResult mismatch = Table<Users>().Where("id = ? AND user_name = ?", 1).First(first);
  EXPECT_FALSE(mismatch.Ok());
  EXPECT_FALSE(mismatch.NotFound());
}

TEST_F(RecordLayer, OffsetAndLimitBounds) {
  for (const char* name : {"u1", "u2", "u3", "u4", "u5"}) AddUser(name);
  struct Case {
    std::int64_t offset, limit;
    std::vector<std::string> expected;
  } cases[] = {
      {0, -1, {"u1", "u2", "u3", "u4", "u5"}},
      {0, 0, {}},
      {0, 2, {"u1", "u2"}},
      {-5, 2, {"u1", "u2"}},
      {2, 2, {"u3", "u4"}},
      {4, 10, {"u5"}},
      {3, -7, {"u4", "u5"}},
      {10, 2, {}},
  };
  // A negative limit means no limit and zero means no rows. A negative offset acts as zero, and an
  // offset past the end gives an empty page.
  for (const auto& c : cases) {
    std::vector<Users> page;
    ASSERT_TRUE(Table<Users>().Order("id").Offset(c.offset).Limit(c.limit).Find(page).Ok());
    EXPECT_EQ(Names(page), c.expected) << "offset " << c.offset << " limit " << c.limit;
  }
  std::int64_t count = 0;
  ASSERT_TRUE(Table<Users>().Offset(3).Limit(1).Count(count).Ok());
  // Count ignores Offset and Limit and reports all five rows.
  EXPECT_EQ(count, 5);
}

TEST_F(RecordLayer, NonZeroUpdateCannotClearButOneColumnUpdateCan) {
  Users alice = AddUser("alice", true);
  // UpdateColumn writes one column and leaves updated_at unchanged, so it still equals created_at.
  ASSERT_EQ(Table<Users>().Where("id = ?", alice.ID).UpdateColumn("user_mail", "m@x").rows, 1);
  const std::string updated_before = Stored("SELECT updated_at FROM users");
  EXPECT_EQ(updated_before, Stored("SELECT created_at FROM users"));  // one-column update keeps it

  Users change;
  change.ID = alice.ID;
  change.UserNickName = "nick";
  change.IsAdmin = false;  // zero: ignored
  change.UserMail = "";    // empty: ignored
  // UpdateRecord uses the ID as its condition and writes only non-zero fields: false and empty
  // values are skipped, and updated_at advances.
  const DbResult updated = model::UpdateRecord(change);
  ASSERT_TRUE(updated.Ok());
  EXPECT_EQ(updated.rows, 1);
  EXPECT_EQ(Stored("SELECT user_nick_name || ',' || user_mail || ',' || is_admin || ',' || password FROM users"),
            "nick,m@x,1,pw-alice");
  EXPECT_NE(Stored("SELECT updated_at FROM users"), updated_before);

  const std::string updated_after = Stored("SELECT updated_at FROM users");
  // UpdateColumn can write zero values that UpdateRecord skips, and it still leaves updated_at
  // alone.
  EXPECT_EQ(Table<Users>().Where("id = ?", alice.ID).UpdateColumn("is_admin", false).rows, 1);
  EXPECT_EQ(Table<Users>().Where("id = ?", alice.ID).UpdateColumn("password", "").rows, 1);
  EXPECT_EQ(Stored("SELECT is_admin || ',' || password FROM users"), "0,");
  EXPECT_EQ(Stored("SELECT updated_at FROM users"), updated_after);

  // An unknown column name is an error.
  EXPECT_FALSE(Table<Users>().Where("id = ?", alice.ID).UpdateColumn("no_such", 1).Ok());
  change.ID = 999;
  // An ID with no row is not an error: Ok with zero rows.
  const DbResult missing = model::UpdateRecord(change);
  EXPECT_TRUE(missing.Ok());
  EXPECT_EQ(missing.rows, 0);
}

TEST_F(RecordLayer, UpdatesWithoutConditionAreRefused) {
  AddUser("alice", true);
  Users values;
  values.UserNickName = "everyone";
  // Four routes carry no condition: no Where, a record with zero ID, an all-zero pattern, and a
  // single column without Where. Each must fail and write nothing.
  for (const DbResult& r : {Table<Users>().Updates(values), model::UpdateRecord(values),
                            Table<Users>().Where(Users{}).Updates(values),
                            Table<Users>().UpdateColumn("is_admin", false)}) {
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.rows, 0);
  }
  EXPECT_EQ(Stored("SELECT user_nick_name || ',' || is_admin FROM users"), ",1");

  // With a separate values record, its ID is one more value to set, not a condition.
  Users target;
  target.UserName = "alice";
  Users renumber;
  renumber.ID = 42;
  // renumber's non-zero ID is written, so the row's id becomes 42.
  EXPECT_EQ(Table<Users>().Where(target).Updates(renumber).rows, 1);
  EXPECT_EQ(Stored("SELECT id FROM users"), "42");
}

TEST_F(RecordLayer, RawQueriesReadRowsByColumnName) {
  Users alice = AddUser("alice");
  model::Groups dev;
  dev.GroupName = "开发";
  dev.GroupPyName = "dev";
  dev.GroupAvatar = "d.png";
  ASSERT_TRUE(model::Create(dev).Ok());
  model::Groups web;
  web.GroupPid = dev.ID;
  web.GroupName = "web";
  web.GroupPyName = "web";
  ASSERT_TRUE(model::Create(web).Ok());
  model::Roles role;
  role.RoleName = "读者";
  role.RolePyName = "reader";
  ASSERT_TRUE(model::Create(role).Ok());
  model::RoleGroupUser full, orphan;
  full.RoleId = role.ID;
  full.UserId = alice.ID;
  full.GroupId = dev.ID;
  orphan.RoleId = role.ID;
  orphan.UserId = 77;  // no such user
  ASSERT_TRUE(model::Create(full).Ok());
  ASSERT_TRUE(model::Create(orphan).Ok());

  std::vector<model::PageRoleGroupUser> rows;
  // Raw fills records by result column name; the two arguments bind LIMIT and OFFSET. The orphan
  // row's missing joins give NULL, which reads as empty text.
  const DbResult listed = model::Raw(
      "SELECT rgu.id, u.user_name, g.group_name, r.role_name, r.role_py_name, rgu.created_at, rgu.updated_at "
      "FROM role_group_users rgu LEFT JOIN users u ON u.id = rgu.user_id "
      "LEFT JOIN \"groups\" g ON g.id = rgu.group_id LEFT JOIN roles r ON r.id = rgu.role_id "
      "WHERE rgu.deleted_at IS NULL LIMIT ? OFFSET ?",
      {10, 0}, rows);
  ASSERT_TRUE(listed.Ok()) << *listed.error;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ID, full.ID);
  EXPECT_EQ(rows[0].UserName, "alice");
  EXPECT_EQ(rows[0].GroupName, "开发");
  EXPECT_EQ(rows[0].RolePyName, "reader");
  EXPECT_TRUE(rows[0].CreatedAt.SameInstant(full.CreatedAt));
  EXPECT_EQ(rows[1].UserName, "");
  EXPECT_EQ(rows[1].GroupName, "");

  // Group rows read as tree nodes fill the node's own fields, not the contained record's.
  std::vector<model::TreeGroup> nodes;
  // For tree nodes, id, group_name, group_avatar and group_pid fill the node's own Id, Name, Icon
  // and ParentID. The contained record's matching members stay zero, while group_py_name and
  // created_at still fill the contained record.
  ASSERT_TRUE(Table<model::TreeGroup>().Order("id").Find(nodes).Ok());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].Id, dev.ID);
  EXPECT_EQ(nodes[0].ID, 0u);
  EXPECT_EQ(nodes[0].Name, "开发");
  EXPECT_EQ(nodes[0].GroupName, "");
  EXPECT_EQ(nodes[0].Icon, "d.png");
  EXPECT_EQ(nodes[0].GroupPyName, "dev");
  EXPECT_FALSE(nodes[0].CreatedAt.IsZero());
  EXPECT_EQ(nodes[1].ParentID, dev.ID);
  EXPECT_EQ(nodes[1].GroupPid, 0u);

  // Rows that no record describes whole: a member row with its membership's ID.
  model::UserGroup membership;
  membership.UserId = alice.ID;
  membership.GroupId = dev.ID;
  ASSERT_TRUE(model::Create(membership).Ok());
  std::vector<model::Row> members;
  // RawRows keeps each row as generic columns, so extra columns beyond the record's can be read by
  // name.
  ASSERT_TRUE(model::RawRows("SELECT ug.id AS membership_id, u.* FROM user_groups ug JOIN users u ON u.id = ug.user_id "
                             "WHERE ug.group_id = ? AND ug.deleted_at IS NULL",
                             {dev.ID}, members)
                  .Ok());
  ASSERT_EQ(members.size(), 1u);
  Users member;
  // ReadRow returns an empty optional on success; the extra membership_id column does not stop it.
  ASSERT_FALSE(model::ReadRow(members[0], member).has_value());
  EXPECT_EQ(member.UserName, "alice");
  EXPECT_EQ(*members[0].Get("membership_id")->Int(), static_cast<std::int64_t>(membership.ID));

  boost::json::array json;
  // RawJson keys each object by column name, gives NULL as null and turns stored times into RFC
  // 3339 strings. Descending order puts the orphan row first, with a null user_name.
  ASSERT_TRUE(model::RawJson("SELECT rgu.*, u.user_name FROM role_group_users rgu "
                             "LEFT JOIN users u ON u.id = rgu.user_id ORDER BY rgu.id DESC",
                             {}, json)
                  .Ok());
  ASSERT_EQ(json.size(), 2u);
  EXPECT_TRUE(json[0].at("user_name").is_null());
  EXPECT_EQ(json[1].at("user_name"), "alice");
  EXPECT_EQ(json[1].at("role_id"), static_cast<std::int64_t>(role.ID));
  EXPECT_TRUE(json[1].at("deleted_at").is_null());
  EXPECT_EQ(json[1].at("created_at").as_string(), full.CreatedAt.ToRfc3339());
}

TEST_F(RecordLayer, EachThreadGetsItsOwnConnection) {
  // Write-ahead logging lets the per-thread connections write without blocking one another's
  // reads.
  EXPECT_EQ(Stored("PRAGMA journal_mode"), "wal");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 25; ++i) {
        model::UserGroup membership;
        membership.UserId = static_cast<std::uint64_t>(t);
        membership.GroupId = static_cast<std::uint64_t>(i);
        // Four threads of 25 inserts with no failure give exactly 100 rows.
        if (!model::Create(membership).Ok()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  std::int64_t count = 0;
  ASSERT_TRUE(Table<model::UserGroup>().Count(count).Ok());
  EXPECT_EQ(count, 100);
}

TEST(RecordLayerWithoutDatabase, EveryOperationThrows) {
  // With no temporary database in this test, closing the shared connection leaves nothing open.
  global::SQLite().Close();
  Users user;
  user.ID = 1;
  std::vector<Users> users;
  std::int64_t count = 0;
  std::vector<model::Row> rows;
  EXPECT_THROW(model::Create(user), global::DatabaseNotOpen);
  EXPECT_THROW(Table<Users>().Where("id = ?", 1).First(user), global::DatabaseNotOpen);
  EXPECT_THROW(Table<Users>().Find(users), global::DatabaseNotOpen);
  EXPECT_THROW(Table<Users>().Count(count), global::DatabaseNotOpen);
  EXPECT_THROW(model::UpdateRecord(user), global::DatabaseNotOpen);
  EXPECT_THROW(Table<Users>().Updates(user), global::DatabaseNotOpen);  // refused, yet still thrown
  EXPECT_THROW(Table<Users>().Where("id = ?", 1).UpdateColumn("is_admin", false), global::DatabaseNotOpen);
  EXPECT_THROW(model::DeleteByID<Users>(1), global::DatabaseNotOpen);
  EXPECT_THROW(model::Raw("SELECT * FROM users", {}, users), global::DatabaseNotOpen);
  EXPECT_THROW(model::RawRows("SELECT 1", {}, rows), global::DatabaseNotOpen);
  // Migrate also checks for an open database before doing anything.
  EXPECT_THROW(model::Migrate<Users>(), global::DatabaseNotOpen);
}

}  // namespace

// Counts are remembered per thread; every kind of write must still show in the next count.
TEST(RecordLayerCounts, ACountSeesWritesFromThisThreadOtherThreadsAndOtherProcesses) {
  testing_support::TempDatabase db;
  ASSERT_TRUE(model::Migrate<model::Roles>().Ok());
  // Counts go through the layer, which may remember them per thread; each call below must still
  // reflect every preceding write.
  auto count = [] {
    std::int64_t n = -1;
    EXPECT_TRUE(model::Table<model::Roles>().Count(n).Ok());
    return n;
  };
  auto add = [](const std::string& name) {
    model::Roles role;
    role.RolePyName = name;
    ASSERT_TRUE(model::Create(role).Ok());
  };
  EXPECT_EQ(count(), 0);
  add("same-thread");
  EXPECT_EQ(count(), 1);
  // A second count with no write in between must give the same answer from a remembered or fresh
  // count.
  EXPECT_EQ(count(), 1);
  std::thread([&] { add("other-thread"); }).join();
  EXPECT_EQ(count(), 2);
  // An insert from a separate sqlite3 process, which must be found on PATH; the database path is
  // single-quoted for the shell.
  std::string sql = "sqlite3 '" + db.Path() +
                    "' \"insert into roles (role_py_name) values ('other-process')\"";
  ASSERT_EQ(std::system(sql.c_str()), 0);
  EXPECT_EQ(count(), 3);
  // A soft delete must lower the next count too.
  ASSERT_TRUE(model::DeleteByID<model::Roles>(1).Ok());
  EXPECT_EQ(count(), 2);
}

namespace {

// Every way a value reaches a row asks the record's own rules first: a password with a line
// break would add a line to svnserve's passwd, whichever route carried it.
TEST_F(RecordLayer, EverySaveAsksTheRecordsRules) {
  Users good = AddUser("alice");
  const std::string stored = Stored("SELECT password FROM users");

  Users bad_insert;
  bad_insert.UserName = "bob";
  bad_insert.Password = "x\nmallory = injected";
  Users bad_update;
  bad_update.Password = "y\r";
  Users bad_name;
  bad_name.UserName = "eve = rw";
  // Line breaks, a carriage return, " = " and brackets are each refused, through insert, record
  // update and single-column update alike, and no row changes.
  for (const DbResult& r : {model::Create(bad_insert),
                            Table<Users>().Where("id = ?", good.ID).Updates(bad_update),
                            Table<Users>().Where("id = ?", good.ID).Updates(bad_name),
                            Table<Users>().Where("id = ?", good.ID).UpdateColumn("password", std::string("z\n", 2)),
                            Table<Users>().Where("id = ?", good.ID).UpdateColumn("user_name", "[x]")}) {
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.rows, 0);
  }
  EXPECT_EQ(Stored("SELECT count(*) FROM users"), "1");
  EXPECT_EQ(Stored("SELECT password FROM users"), stored);
  EXPECT_EQ(Stored("SELECT user_name FROM users"), "alice");

  // Fields not being written are not judged: an update of the nickname alone passes.
  Users nickname;
  nickname.UserNickName = "Al";
  EXPECT_TRUE(Table<Users>().Where("id = ?", good.ID).Updates(nickname).Ok());
}

TEST_F(RecordLayer, WriteTransactionsCommitWholeOrRollBack) {
  {
    model::WriteTransaction tx;
    ASSERT_TRUE(tx.Ok()) << tx.Error();
    AddUser("kept");
    // AddUser runs on this thread and so inside the transaction; the separate connection must not
    // see it yet.
    EXPECT_EQ(Stored("SELECT count(*) FROM users"), "0") << "not visible to others before the commit";
    ASSERT_TRUE(tx.Commit().Ok());
  }
  {
    model::WriteTransaction tx;
    ASSERT_TRUE(tx.Ok());
    AddUser("dropped");
  }  // no commit: rolled back
  // Only the committed name remains.
  EXPECT_EQ(Stored("SELECT group_concat(user_name) FROM users"), "kept");
  std::int64_t count = -1;
  ASSERT_TRUE(Table<Users>().Count(count).Ok());
  EXPECT_EQ(count, 1) << "a rolled-back insert must not stay in a remembered count";
}

TEST_F(RecordLayer, ReadTransactionsSeeOneStateOfTheDatabase) {
  AddUser("first");
  model::ReadTransaction tx;
  ASSERT_TRUE(tx.Ok());
  std::vector<Users> before;
  ASSERT_TRUE(Table<Users>().Find(before).Ok());
  // The writer thread commits on its own connection while this thread's snapshot is open.
  std::thread writer([&] { AddUser("second"); });
  writer.join();
  std::vector<Users> after;
  ASSERT_TRUE(Table<Users>().Find(after).Ok());
  // Both reads inside the transaction return the same rows, so the second user stays invisible
  // here.
  EXPECT_EQ(Names(after), Names(before));
}

}  // namespace
