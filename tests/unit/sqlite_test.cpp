/*
 * Tests the process-wide SQLite handle returned by global::SQLite(). It checks that the database
 * and its -wal and -shm files are owner-only (0600). It checks that opening an existing file with
 * wider permissions narrows them and reports the old mode. It also checks that the log is
 * truncated only after it has grown past kWalKeptBytes and no reader still holds an older
 * snapshot. Every test opens the handle, through TempDatabase or Open, before it calls
 * Connection(), and calls Close() before the handle is opened on another path.
 */
#include "app/global/sqlite.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "temp_database.h"

namespace {

// Returns -1 instead of throwing when the file is missing, so a vanished log never equals a real
// size.
std::intmax_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<std::intmax_t>(size);
}

// Masking with 0777 keeps only the permission bits and drops the file-type bits. A failed stat
// gives 0, which never matches 0600.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// One transaction that leaves more than kWalKeptBytes in the log.
void WriteBurst() {
  SQLite::Database& db = global::SQLite().Connection();
  db.exec("CREATE TABLE IF NOT EXISTS t(v BLOB)");
  db.exec("BEGIN");
  // Six rows of 1 MiB zero blobs put about 6 MiB of page data into the log in a single commit.
  for (int i = 0; i < 6; ++i) db.exec("INSERT INTO t VALUES (zeroblob(1024 * 1024))");
  db.exec("COMMIT");
}

TEST(SqliteHandle, TheDatabaseAndItsLogFilesAreTheOwnersAlone) {
  testing_support::TempDatabase db;
  global::SQLite().Connection().exec("CREATE TABLE t(v)");
  // The CREATE TABLE writes to the database, so the -wal and -shm files exist to be checked.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(Mode(db.Path() + suffix), 0600u) << suffix;
}

TEST(SqliteHandle, AnOlderDatabaseReadableByOthersIsTightenedAndReported) {
  testing_support::TempDatabase scratch;  // only for its directory
  // The handle opened by TempDatabase is closed so that Open can be pointed at a file made outside
  // it. The scratch object only supplies the directory and removes it afterwards.
  global::SQLite().Close();
  const std::string path = (scratch.Dir() / "old.db").string();
  {
    // The inner block closes this plain connection before the handle opens the same file.
    SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec("CREATE TABLE kept(v); INSERT INTO kept VALUES ('row')");
  }
  // 0644 gives read access to group and others, which is the case Open must narrow and report.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const auto tightened = global::SQLite().Open(path);
  ASSERT_EQ(tightened.size(), 1u);
  EXPECT_EQ(tightened[0].path, path);
  EXPECT_EQ(tightened[0].old_mode, 0644u);
  EXPECT_EQ(Mode(path), 0600u);
  // The existing row survives the reopen, so narrowing the mode does not recreate the file.
  EXPECT_EQ(global::SQLite().Connection().execAndGet("SELECT v FROM kept").getString(), "row");
  global::SQLite().Close();
  // The file is already 0600, so the second Open reports nothing.
  EXPECT_TRUE(global::SQLite().Open(path).empty());  // nothing left to tighten
}

TEST(SqliteHandle, AGrownLogIsTruncatedOnceNoReaderHoldsAnOlderSnapshot) {
  testing_support::TempDatabase db;
  const std::string wal = global::SQLite().WalPath();
  EXPECT_EQ(wal, db.Path() + "-wal");
  global::SQLite().Connection().exec("CREATE TABLE t(v BLOB)");
  // A fresh log is below kWalKeptBytes, so the call returns false without touching it.
  EXPECT_FALSE(global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(50)));  // small: left alone

  // A reader that began before the burst keeps the log from being emptied.
  SQLite::Database reader(db.Path(), SQLite::OPEN_READONLY);
  // BEGIN followed by a read pins the reader's snapshot before the burst. The log cannot be reset
  // past that snapshot, so the next call fails and the size stays the same.
  reader.exec("BEGIN");
  EXPECT_EQ(reader.execAndGet("SELECT count(*) FROM t").getInt(), 0);
  WriteBurst();
  const auto grown = FileSize(wal);
  EXPECT_GT(grown, global::kWalKeptBytes);
  EXPECT_FALSE(global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(50)));
  EXPECT_EQ(FileSize(wal), grown);

  reader.exec("COMMIT");
  // The reader has ended, but the failed attempt above started a waiting period. The 1100 ms sleep
  // below outlasts that period.
  EXPECT_FALSE(global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(50)));  // still backing off
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_TRUE(global::SQLite().TruncateWalIfGrown(std::chrono::milliseconds(50)));
  EXPECT_EQ(FileSize(wal), 0);
  // All six rows are still readable after the log has been emptied to 0 bytes.
  EXPECT_EQ(global::SQLite().Connection().execAndGet("SELECT count(*) FROM t").getInt(), 6);
}

}  // namespace
