// The audit log as the record layer writes it: who changed which record from what to what,
// in the write's own transaction, never a password, and one log line once committed.
#include "app/model/audit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/global/log_instance.h"
#include "app/global/rotating_file_sink.h"
#include "app/model/do/audit_log.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "app/model/transaction.h"
#include "temp_database.h"

namespace {

using model::AuditScope;
using model::DbResult;
using model::Users;
using testing::HasSubstr;
using testing::Not;

// Every password in these tests uses this value, so Everything can show that it never reaches the
// table or the log.
constexpr const char* kSecret = "pw-very-secret";

class Audit : public testing::Test {
 protected:
  // Migrates only the three tables these tests touch. The global log goes to audit.log at info
  // level, and the tests parse each line of that file as JSON.
  void SetUp() override {
    for (const DbResult& r : {model::Migrate<Users>(), model::Migrate<model::UserGroup>(),
                              model::Migrate<model::AuditLog>()}) {
      ASSERT_TRUE(r.Ok()) << *r.error;
    }
    log_path_ = db_.Dir() / "audit.log";
    global::SetLogInstance(
        global::Logger(std::make_shared<global::RotatingFileSink>(log_path_), global::LogLevel::kInfo));
  }
  // Puts back a default Logger so that nothing writes to this fixture's log file after the test.
  void TearDown() override { global::SetLogInstance(global::Logger()); }

  // The AuditActor fields are user id, user name, address and action; test 857 checks that each
  // entry copies them.
  static model::AuditActor Admin(std::string action) { return {1, "admin", "10.0.0.7", std::move(action)}; }

  // Reads the entries in id order, the order in which the tests expect them.
  std::vector<model::AuditLog> Entries() {
    std::vector<model::AuditLog> rows;
    EXPECT_TRUE(model::Table<model::AuditLog>().Order("id").Find(rows).Ok());
    return rows;
  }
  static boost::json::value Fields(const model::AuditLog& entry) { return boost::json::parse(entry.Changes); }

  // Each log line must be a JSON object; as_object throws on anything else, which fails the test.
  std::vector<boost::json::object> LogLines() {
    std::ifstream in(log_path_);
    std::vector<boost::json::object> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(boost::json::parse(line).as_object());
    return lines;
  }

  // Everything the database file and the log hold, to look for a secret in.
  std::string Everything() {
    SQLite::Database raw(db_.Path(), SQLite::OPEN_READONLY);
    SQLite::Statement rows(raw, "SELECT user_name, address, action, kind, record_table, fields FROM audit_logs");
    std::string all;
    while (rows.executeStep()) {
      // Reads six text columns raw, including the fields JSON, so a secret anywhere in a stored
      // entry would be found.
      for (int i = 0; i < 6; ++i) all += rows.getColumn(i).getString() + "\n";
    }
    std::ifstream in(log_path_);
    std::stringstream log;
    log << in.rdbuf();
    return all + log.str();
  }

  // Records nothing unless the caller has an AuditScope alive.
  Users AddUser(const std::string& name) {
    Users user;
    user.UserName = name;
    user.Password = kSecret;
    EXPECT_TRUE(model::Create(user).Ok());
    return user;
  }

  testing_support::TempDatabase db_;
  std::filesystem::path log_path_;
};

TEST_F(Audit, WritesWithoutAScopeAreNotRecorded) {
  Users user = AddUser("plain");
  ASSERT_TRUE(model::Table<Users>().Where("id = ?", user.ID).UpdateColumn("user_mail", "p@x").Ok());
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(Audit, AnInsertRecordsWhoWhereWhatAndTheFieldsItSet) {
  Users user;
  user.UserName = "alice";
  user.Password = kSecret;
  user.UserMail = "a@x";
  user.IsAdmin = true;
  {
    // The scope lives only around Create.
    AuditScope scope(Admin("add_user"));
    ASSERT_TRUE(model::Create(user).Ok());
  }
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  const model::AuditLog& e = entries[0];
  EXPECT_EQ(std::tie(e.UserId, e.UserName, e.Address, e.Action, e.Kind, e.RecordTable, e.RecordId),
            std::make_tuple(std::uint64_t{1}, std::string("admin"), std::string("10.0.0.7"), std::string("add_user"),
                            std::string("insert"), std::string("users"), user.ID));
  // An insert lists each field it set, with a null before value; the password appears only as
  // changed. Fields left at their defaults, such as user_nick_name, are absent.
  EXPECT_EQ(Fields(e), boost::json::parse(R"({"user_name":{"before":null,"after":"alice"},"password":{"changed":true},)"
                                          R"("user_mail":{"before":null,"after":"a@x"},"is_admin":{"before":null,"after":1}})"));
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("msg"), "audit");
  // audit_id links the log line to the stored row, and fields repeats the same JSON.
  EXPECT_EQ(lines[0].at("audit_id"), e.ID);
  EXPECT_EQ(lines[0].at("action"), "add_user");
  EXPECT_EQ(lines[0].at("address"), "10.0.0.7");
  EXPECT_EQ(lines[0].at("fields"), Fields(e));
  EXPECT_THAT(Everything(), Not(HasSubstr(kSecret)));
}

TEST_F(Audit, UpdatesRecordOnlyWhatChangedBeforeAndAfterAndAPasswordOnlyAsChanged) {
  Users user = AddUser("bob");
  AuditScope scope(Admin("add_user"));
  Users changes;
  changes.ID = user.ID;
  changes.UserName = "bob";            // unchanged: not shown
  changes.UserNickName = "Bobby";
  changes.Password = "pw-new-secret";  // a new secret: shown as changed, no value, no length
  // UpdateRecord compares against the stored row, so only the nick name and the password count as
  // changed.
  ASSERT_TRUE(model::UpdateRecord(changes).Ok());
  // The same password again changes nothing: no entry at all.
  ASSERT_TRUE(model::Table<Users>().Where("id = ?", user.ID).UpdateColumn("password", "pw-new-secret").Ok());
  // A soft deletion shows what the record held.
  model::UserGroup membership;
  membership.UserId = user.ID;
  membership.GroupId = 9;
  // The membership insert becomes the second entry, between the update and the delete that the
  // test checks.
  ASSERT_TRUE(model::Create(membership).Ok());
  ASSERT_EQ(model::DeleteByID<model::UserGroup>(membership.ID).rows, 1);

  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Kind, "update");
  EXPECT_EQ(Fields(entries[0]),
            boost::json::parse(R"({"password":{"changed":true},"user_nick_name":{"before":"","after":"Bobby"}})"));
  EXPECT_EQ(std::tie(entries[2].Kind, entries[2].RecordTable, entries[2].RecordId),
            std::make_tuple(std::string("delete"), std::string("user_groups"), membership.ID));
  const boost::json::object deleted = Fields(entries[2]).as_object();
  // A deletion lists what the record held, here user_id and group_id, each with a null after
  // value.
  EXPECT_EQ(deleted, boost::json::parse(R"({"user_id":{"before":)" + std::to_string(user.ID) +
                                         R"(,"after":null},"group_id":{"before":9,"after":null}})"));
  EXPECT_EQ(LogLines().size(), 3u);
  const std::string all = Everything();
  EXPECT_THAT(all, Not(HasSubstr(kSecret)));
  EXPECT_THAT(all, Not(HasSubstr("pw-new-secret")));
}

TEST_F(Audit, WritesOfOneRecordInOneTransactionMakeOneEntryLoggedOnlyAtTheCommit) {
  Users user = AddUser("carol");
  AuditScope scope(Admin("update_user_by_id"));
  {
    model::WriteTransaction tx;
    ASSERT_TRUE(tx.Ok());
    for (const char* column : {"is_admin", "is_auth", "is_delete"}) {
      // is_admin and is_auth go from 0 to 1. is_delete is written false, which it already is, so
      // it stays out of the entry.
      ASSERT_TRUE(model::Table<Users>().Where("id = ?", user.ID).UpdateColumn(column, column != std::string("is_delete")).Ok());
    }
    EXPECT_TRUE(Entries().empty()) << "the entry is stored with the commit";
    EXPECT_TRUE(LogLines().empty()) << "nothing is logged before the commit";
    // At the commit the three writes become one entry and one log line.
    ASSERT_TRUE(tx.Commit().Ok());
  }
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Fields(entries[0]),
            boost::json::parse(R"({"is_admin":{"before":0,"after":1},"is_auth":{"before":0,"after":1}})"));
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0].at("fields"), Fields(entries[0]));
}

TEST_F(Audit, ARolledBackTransactionLeavesNoEntryAndNoLogLine) {
  {
    AuditScope scope(Admin("add_user"));
    model::WriteTransaction tx;
    ASSERT_TRUE(tx.Ok());
    // tx is declared after scope, so it is destroyed first and rolls back while the scope is still
    // alive.
    AddUser("dave");
  }  // rolled back
  EXPECT_TRUE(Entries().empty());
  std::int64_t users = -1;
  // The user row is gone as well as the entry.
  ASSERT_TRUE(model::Table<Users>().Count(users).Ok());
  EXPECT_EQ(users, 0);
  // The next transaction of the thread does not log what was rolled back.
  {
    AuditScope scope(Admin("add_user"));
    model::WriteTransaction tx;
    AddUser("erin");
    ASSERT_TRUE(tx.Commit().Ok());
  }
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("fields").at("user_name").at("after"), "erin");
}

TEST_F(Audit, AFailedWriteRecordsNothingAndAnOuterTransactionGoesOn) {
  AddUser("frank");
  AuditScope scope(Admin("add_user"));
  // Outside a transaction: the duplicate name fails and leaves nothing.
  Users twin;
  twin.UserName = "frank";
  // The repeated name makes the create fail; the ID stays 0 and no entry is made.
  EXPECT_FALSE(model::Create(twin).Ok());
  EXPECT_EQ(twin.ID, 0u);
  EXPECT_TRUE(Entries().empty());
  // Inside one: the failed write is undone to its savepoint; the others commit with their entries.
  {
    model::WriteTransaction tx;
    AddUser("gina");
    // Fails inside the transaction without ending it; gina's and hank's writes still commit.
    EXPECT_FALSE(model::Create(twin).Ok());
    AddUser("hank");
    ASSERT_TRUE(tx.Commit().Ok());
  }
  std::vector<std::string> added;
  // Entries in id order: the failed create between gina and hank left no entry.
  for (const auto& e : Entries()) added.push_back(Fields(e).at("user_name").at("after").as_string().c_str());
  EXPECT_THAT(added, testing::ElementsAre("gina", "hank"));
  EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(Audit, AWriteWhoseEntryCannotBeStoredDoesNotStay) {
  Users user = AddUser("ivan");
  // With the audit table gone, no entry can be stored.
  ASSERT_TRUE(model::Exec("DROP TABLE audit_logs", {}).Ok());
  AuditScope scope(Admin("add_user"));
  Users changes;
  changes.ID = user.ID;
  changes.UserMail = "i@x";
  // Outside a transaction the update fails as a whole.
  EXPECT_FALSE(model::UpdateRecord(changes).Ok());
  {
    model::WriteTransaction tx;
    // Inside a transaction the update itself succeeds, because its entry is stored only at the
    // commit, and that commit fails.
    EXPECT_TRUE(model::UpdateRecord(changes).Ok());
    EXPECT_FALSE(tx.Commit().Ok()) << "a transaction whose entries cannot be stored does not commit";
  }
  Users stored;
  ASSERT_TRUE(model::Table<Users>().Where("id = ?", user.ID).First(stored).Ok());
  EXPECT_EQ(stored.UserMail, "") << "an unrecorded change must not stay";
  EXPECT_TRUE(LogLines().empty());
}

TEST(AuditShown, CutsLongTextsAtACharacterAndSaysHowLongTheyWere) {
  // The text is kAuditTextBytes - 1 bytes of 'a', then a three-byte UTF-8 character that would
  // cross the limit, then 4 more bytes: kAuditTextBytes + 6 bytes in all.
  const std::string long_text = std::string(model::kAuditTextBytes - 1, 'a') + "组" + "tail";
  const boost::json::value shown = model::AuditShown(boost::json::value(long_text));
  // The cut falls before that character, keeping kAuditTextBytes - 1 bytes, followed by an
  // ellipsis and a note giving the full byte count.
  EXPECT_EQ(shown.as_string(), std::string(model::kAuditTextBytes - 1, 'a') + "…（共 " +
                                   std::to_string(long_text.size()) + " 字节）");
  // Short strings and values that are not strings come back unchanged.
  EXPECT_EQ(model::AuditShown(boost::json::value("short")), boost::json::value("short"));
  EXPECT_EQ(model::AuditShown(boost::json::value(7)), boost::json::value(7));
}

}  // namespace
