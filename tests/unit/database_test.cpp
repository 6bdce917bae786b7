/*
 * Checks InitDatabaseTable and initDatabase against a temporary SQLite file. The fixture reads the
 * file back over a fresh connection of its own, so the tests check what was actually stored: the
 * exact CREATE statements, the set of indexes, an older users table upgraded in place, and the
 * administrator row seeded from an [admin] config section. InitTables runs the init under a scoped
 * config and returns what it printed, so messages can be checked together with rows. A separate
 * test checks the error text initDatabase throws when the config or the connection fails, and the
 * state of the global connection afterwards.
 */
#include "app/initialize/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/global/sqlite.h"
#include "app/initialize/startup_error.h"
#include "temp_database.h"

namespace {

using testing::HasSubstr;

// The twelve tables the schema must create, no more and no fewer.
const char* const kTables[] = {"users",          "groups",        "roles",         "user_groups", "role_group_users",
                               "repos",          "repo_projects", "project_users", "repo_users",  "ended_sessions",
                               "repo_acl_syncs", "audit_logs"};

class DatabaseInit : public testing::Test {
 protected:
  // A new connection per query means each read sees what the init committed. NULL cells become
  // "(null)", so they are not mistaken for empty text.
  std::vector<std::string> Column(const std::string& sql) {
    SQLite::Database raw(db_.Path(), SQLite::OPEN_READWRITE);
    SQLite::Statement query(raw, sql);
    std::vector<std::string> values;
    while (query.executeStep()) {
      values.push_back(query.getColumn(0).isNull() ? "(null)" : query.getColumn(0).getString());
    }
    return values;
  }
  // "(no row)" keeps a missing row distinct from an empty first value.
  std::string One(const std::string& sql) {
    auto values = Column(sql);
    return values.empty() ? "(no row)" : values.front();
  }
  void Run(const std::string& sql) {
    SQLite::Database raw(db_.Path(), SQLite::OPEN_READWRITE);
    raw.exec(sql);
  }
  // The config applies only while `ini` lives, so the init must run inside this scope; the result
  // is everything the init wrote to the stream.
  std::string InitTables(std::string_view config) {
    testing_support::ScopedConfig ini(config);
    std::ostringstream out;
    initialize::InitDatabaseTable(out);
    return out.str();
  }

  testing_support::TempDatabase db_;
};

TEST_F(DatabaseInit, CreatesTheTablesWithTheirDeclarationsAndIndexes) {
  EXPECT_EQ(InitTables(""), "");  // no [admin] section: nothing seeded, nothing said

  // SQLite creates sqlite_sequence itself for AUTOINCREMENT tables, so it is left out of the
  // comparison.
  const auto tables = Column("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence'");
  EXPECT_THAT(tables, testing::UnorderedElementsAreArray(kTables));
  // The exact stored text pins column order, types and defaults. Note that audit_logs below has a
  // plain integer primary key without AUTOINCREMENT.
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'users'"),
            "CREATE TABLE \"users\" (\"id\" integer PRIMARY KEY AUTOINCREMENT,\"created_at\" datetime,"
            "\"updated_at\" datetime,\"deleted_at\" datetime,\"user_name\" text,\"password\" text,"
            "\"user_nick_name\" text,\"user_real_name\" text,\"user_mail\" text,\"user_avatar\" text,"
            "\"user_desc\" text,\"is_auth\" numeric DEFAULT false,\"is_delete\" numeric DEFAULT false,"
            "\"is_admin\" numeric DEFAULT false,\"session_epoch\" integer DEFAULT 0)");
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'groups'"),
            "CREATE TABLE \"groups\" (\"id\" integer PRIMARY KEY AUTOINCREMENT,\"created_at\" datetime,"
            "\"updated_at\" datetime,\"deleted_at\" datetime,\"group_pid\" integer DEFAULT 0,"
            "\"group_avatar\" text,\"group_name\" text,\"group_py_name\" text,\"group_desc\" text)");
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'repo_users'"),
            "CREATE TABLE \"repo_users\" (\"id\" integer PRIMARY KEY AUTOINCREMENT,\"created_at\" datetime,"
            "\"updated_at\" datetime,\"deleted_at\" datetime,\"repo_id\" integer,\"user_id\" integer,"
            "\"role_id\" integer,\"is_admin\" integer,\"acl_name\" text)");
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'audit_logs'"),
            "CREATE TABLE \"audit_logs\" (\"id\" integer PRIMARY KEY,\"created_at\" datetime,\"updated_at\" datetime,"
            "\"deleted_at\" datetime,\"user_id\" integer,\"user_name\" text,\"address\" text,\"action\" text,"
            "\"kind\" text,\"record_table\" text,\"record_id\" integer,\"fields\" text)");

  // These are the named indexes. The loop below adds idx_<table>_deleted_at for every table except
  // audit_logs, for example idx_groups_deleted_at.
  std::set<std::string> expected_indexes{"idx_users_user_name",          "idx_groups_group_py_name",
                                         "idx_roles_role_py_name",       "idx_role_group_users_role_id",
                                         "idx_ended_sessions_session_id", "idx_ended_sessions_user_id",
                                         "idx_ended_sessions_expires_at", "idx_repo_acl_syncs_repo_id"};
  // The audit log has no index of its own: every write adds a row to it (see AuditLog).
  for (const char* table : kTables) {
    if (std::string_view(table) != "audit_logs") expected_indexes.insert(std::string("idx_") + table + "_deleted_at");
  }
  // Only idx_ names are compared, which leaves out the indexes SQLite makes on its own.
  const auto indexes = Column("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
  EXPECT_EQ(std::set<std::string>(indexes.begin(), indexes.end()), expected_indexes);
  // group_py_name gets a unique index, while deleted_at gets a plain one.
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'idx_groups_group_py_name'"),
            "CREATE UNIQUE INDEX \"idx_groups_group_py_name\" ON \"groups\"(\"group_py_name\")");
  EXPECT_EQ(One("SELECT sql FROM sqlite_master WHERE name = 'idx_groups_deleted_at'"),
            "CREATE INDEX \"idx_groups_deleted_at\" ON \"groups\"(\"deleted_at\")");
}

TEST_F(DatabaseInit, UpgradeAddsMissingColumnsAndIndexesKeepingRows) {
  // An older users table: it lacks user_desc and session_epoch, has no indexes, and holds one row.
  Run("CREATE TABLE users (id integer PRIMARY KEY AUTOINCREMENT, created_at datetime, updated_at datetime, "
      "deleted_at datetime, user_name text, password text, user_nick_name text, user_real_name text, "
      "user_mail text, user_avatar text, is_auth numeric, is_delete numeric, is_admin numeric)");
  Run("INSERT INTO users (user_name, password, user_mail) VALUES ('old', 'pw', 'old@x')");

  InitTables("");
  // The second pass must find the columns and indexes in place and add nothing.
  InitTables("");  // a second start finds nothing to add
  EXPECT_THAT(Column("SELECT name FROM pragma_table_info('users')"), testing::Contains("user_desc"));
  // The old row keeps its values. The added user_desc reads NULL, and session_epoch reads its
  // default of 0.
  EXPECT_EQ(One("SELECT user_name || ',' || password || ',' || user_mail || ',' || "
                "coalesce(user_desc, '(null)') || ',' || coalesce(session_epoch, '(null)') FROM users"),
            "old,pw,old@x,(null),0");
  EXPECT_EQ(Column("SELECT name FROM sqlite_master WHERE tbl_name = 'users' AND type = 'index' AND name LIKE 'idx_%' "
                   "ORDER BY name"),
            (std::vector<std::string>{"idx_users_deleted_at", "idx_users_user_name"}));
}

// The first init creates root as admin, authorised and not deleted, and prints one message. After
// the row is changed, the next init prints another message and restores password and is_admin. It
// leaves is_delete and user_mail as changed and makes no second row.
TEST_F(DatabaseInit, SeedingCreatesThenRestoresTheAdministrator) {
  const std::string config = "[admin]\nusername = root\npassword = pw1\n";
  EXPECT_EQ(InitTables(config), "管理员账号建立成功！\n");
  EXPECT_EQ(One("SELECT user_name || ',' || password || ',' || is_admin || ',' || is_auth || ',' || is_delete "
                "FROM users"),
            "root,pw1,1,1,0");

  Run("UPDATE users SET password = 'changed', is_admin = 0, is_delete = 1, user_mail = 'r@x'");
  EXPECT_EQ(InitTables(config), "管理员账号信息更新成功！\n");
  EXPECT_EQ(One("SELECT count(*) FROM users"), "1");
  EXPECT_EQ(One("SELECT password || ',' || is_admin || ',' || is_delete || ',' || user_mail FROM users"),
            "pw1,1,1,r@x");

  // An empty configured password leaves the stored one alone.
  Run("UPDATE users SET password = 'mine'");
  // "password =" with nothing after it gives an empty value; on an update that keeps the stored
  // password.
  EXPECT_EQ(InitTables("[admin]\nusername = root\npassword =\n"), "管理员账号信息更新成功！\n");
  EXPECT_EQ(One("SELECT password FROM users"), "mine");
}

TEST_F(DatabaseInit, SeedingEdgeCases) {
  // A first start with an empty password creates the account with it.
  EXPECT_EQ(InitTables("[admin]\nusername = first\n"), "管理员账号建立成功！\n");
  // quote() shows the stored value as empty text rather than NULL.
  EXPECT_EQ(One("SELECT quote(password) FROM users WHERE user_name = 'first'"), "''");

  // An empty user name never becomes an account, nor updates every account.
  EXPECT_EQ(InitTables("[admin]\nusername =\npassword = x\n"), "");
  // "1," means no account was made for the empty name and the existing password was not set to x.
  EXPECT_EQ(One("SELECT count(*) || ',' || password FROM users"), "1,");

  // A soft-deleted administrator is invisible to the lookup; the insert then fails on the
  // unique name, and nothing is said.
  Run("UPDATE users SET deleted_at = '2024-01-01 00:00:00+00:00'");
  // The existing row, now with deleted_at set, still holds the name, so no second account appears
  // and the init prints nothing.
  EXPECT_EQ(InitTables("[admin]\nusername = first\npassword = x\n"), "");
  EXPECT_EQ(One("SELECT count(*) FROM users"), "1");
}

TEST(DatabaseOpen, ConfigurationAndConnectionFailures) {
  // Returns the StartupError message, or "(opened)" when initDatabase returns normally.
  auto message = [](std::string_view config) -> std::string {
    testing_support::ScopedConfig ini(config);
    try {
      initialize::initDatabase();
    } catch (const initialize::StartupError& e) {
      return e.what();
    }
    return "(opened)";
  };
  // A config without a [sqlite] section is refused before any connection is made.
  EXPECT_EQ(message("db_sqlite = true\n"), "sqlite配置错误，没有找到对应的配置！");
  EXPECT_FALSE(global::SQLite().IsOpen());

  // SQLite's own error text appears inside the parentheses that close the message.
  const std::string failed = message("[sqlite]\ndbname = /nonexistent-dir-for-tarn/x/tarn.db\n");
  EXPECT_THAT(failed, testing::StartsWith("连接数据库失败，请配置数据库后再试！("));
  EXPECT_THAT(failed, HasSubstr("unable to open database file"));
  EXPECT_THAT(failed, testing::EndsWith(")"));
  EXPECT_FALSE(global::SQLite().IsOpen());

  testing_support::TempDatabase scratch;  // gives a writable directory
  // Closing first means IsOpen and Name below can only come from the configured file.
  global::SQLite().Close();
  const std::string path = (scratch.Dir() / "configured.db").string();
  EXPECT_EQ(message("[sqlite]\ndbname = " + path + "\n"), "(opened)");
  EXPECT_TRUE(global::SQLite().IsOpen());
  EXPECT_EQ(global::SQLite().Name(), path);
  // Opening creates the file when it is absent.
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
