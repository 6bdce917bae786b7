/*
 * Tests how SQL statements are logged. The pure writer is checked first: each debug flag, error
 * and duration decides whether a line appears and what it holds. The logging is then checked
 * through real model calls on a temporary database, with standard output captured. With debug on,
 * the statements appear with their placeholders and never the bound values. With debug off, only a
 * failed statement writes a line.
 */
#include "app/global/sqlite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "temp_database.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

std::string Logged(bool debug, std::string_view error, std::chrono::nanoseconds elapsed) {
  std::ostringstream out;
  // Every entry carries the same placeholder statement and a row count of 3, so only the flag,
  // error text and elapsed time vary.
  global::WriteSqlLog(out, global::SqlLogEntry{"SELECT * FROM \"users\" WHERE id = ?", elapsed, 3, error}, debug);
  return out.str();
}

TEST(SqlLog, WhatEachModeWrites) {
  struct Case {
    bool debug;
    std::string_view error;
    std::chrono::nanoseconds elapsed;
    // Whether any text at all is expected for this combination. Debug writes everything; otherwise
    // only an error or a 250 ms query does.
    bool written;
  } cases[] = {
      {true, "", 1ms, true},    {false, "", 1ms, false},
      {false, "", 250ms, true}, {false, "record not found", 1ms, true},
      {true, "record not found", 1ms, true},
  };
  for (const auto& c : cases) {
    const std::string line = Logged(c.debug, c.error, c.elapsed);
    EXPECT_EQ(!line.empty(), c.written) << "debug " << c.debug << " error '" << c.error << "'";
  }

  // 1500 microseconds are shown as milliseconds with three decimals, so the expected line contains
  // "1.500ms".
  const std::string ok = Logged(true, "", 1500us);
  EXPECT_THAT(ok, HasSubstr("[1.500ms] [rows:3] SELECT * FROM \"users\" WHERE id = ?\n"));
  EXPECT_EQ(ok.find('\n'), ok.size() - 1);  // one line
  EXPECT_THAT(Logged(false, "record not found", 1ms), HasSubstr("record not found"));
  EXPECT_THAT(Logged(false, "", 250ms), HasSubstr("SLOW SQL"));
}

TEST(SqlLog, DebugModeShowsPlaceholdersNeverValues) {
  testing_support::ScopedConfig config("debug = true\n");
  testing_support::TempDatabase db;
  model::Migrate<model::Users>();

  // The log reaches standard output here, so capturing it sees every statement the calls below
  // run.
  testing::internal::CaptureStdout();
  model::Users user;
  user.UserName = "carol";
  user.Password = "s3cret-Pa55";
  model::Create(user);
  // The old password is bound in the WHERE clause and the new one in SET. The output must show
  // neither.
  model::Table<model::Users>().Where("password = ?", "s3cret-Pa55").UpdateColumn("password", "n3w-Pa55");
  model::Users missing;
  // No row matches this name, so First fails and its "record not found" error is logged.
  model::Table<model::Users>().Where("user_name = ?", "nobody").First(missing);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_THAT(out, HasSubstr("INSERT INTO \"users\""));
  EXPECT_THAT(out, HasSubstr("UPDATE \"users\" SET \"password\" = ?"));
  EXPECT_THAT(out, HasSubstr("record not found"));
  EXPECT_THAT(out, testing::Not(HasSubstr("s3cret-Pa55")));
  EXPECT_THAT(out, testing::Not(HasSubstr("n3w-Pa55")));
  EXPECT_THAT(out, testing::Not(HasSubstr("carol")));
}

TEST(SqlLog, ReleaseModeWritesOnlyFailures) {
  testing_support::ScopedConfig config("debug = false\n");
  testing_support::TempDatabase db;
  model::Migrate<model::Users>();
  testing::internal::CaptureStdout();
  model::Users user;
  user.UserName = "dave";
  model::Create(user);
  model::Users again = user;
  // The ID is cleared so the copy goes in as a second row with the same name.
  again.ID = 0;
  model::Create(again);  // duplicate name
  const std::string out = testing::internal::GetCapturedStdout();
  // The first insert succeeds silently, so only the failed insert may produce a line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_THAT(out, HasSubstr("UNIQUE"));
}

}  // namespace
