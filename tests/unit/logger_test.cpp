/*
 * Tests the startup logger and its rotating file sink: level words, log path cleaning, config
 * checks that throw StartupError, lazy file creation, one JSON object per line, thread safety,
 * local RFC 3339 times, backup names, and rotation with compression and pruning. LoggerTest gives
 * each test a fresh temporary directory. On teardown it puts back the global log instance and INI,
 * so no later test inherits them. RotationTest drives RotatingFileSink through a plain spdlog
 * logger with a 100-byte limit. It relies on the sink's destruction to finish compression and
 * pruning before any file is inspected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/global/ini.h"
#include "app/global/log_instance.h"
#include "app/global/rotating_file_sink.h"
#include "app/initialize/logger.h"
#include "app/initialize/startup_error.h"

namespace {

namespace fs = std::filesystem;
using global::LogLevel;
using global::RotatingFileSink;
using std::chrono::system_clock;

// Reads in binary mode so line breaks and UTF-8 bytes come back exactly as the sink wrote them.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Decompresses through zlib's gz stream interface. An unopenable file yields a marker text rather
// than a throw, so the failing EXPECT_EQ shows which path was missing.
std::string ReadGzip(const fs::path& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return "(cannot open " + path.string() + ")";
  std::string text;
  char buffer[4096];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  gzclose(in);
  return text;
}

// Splits on '\n' without keeping the breaks; a final trailing break adds no empty element, so
// "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Sorted so results do not depend on directory iteration order; backup names carry zero-padded
  // timestamps, so name order is also time order.
  std::sort(names.begin(), names.end());
  return names;
}

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps parallel runs and different tests apart; remove_all clears
    // leftovers from an interrupted earlier run.
    dir_ = fs::temp_directory_path() /
           ("tarn-log-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Default-constructed logger and configuration replace the ones set by the test before the
    // directory is deleted, so later tests write through no sink aimed at these files.
    global::SetLogInstance(global::Logger());
    global::SetINI(global::IniFile());
    fs::remove_all(dir_);
  }

  fs::path dir_;
};

// Matching is exact and case-sensitive: only the all-upper or all-lower forms listed map to their
// level, plus "DEV" and "ERR". Every other word falls back to kInfo, including "WARNING", mixed
// case and lowercase "dev".
TEST(LogLevelWords, MapExactly) {
  const std::pair<const char*, LogLevel> cases[] = {
      {"DEV", LogLevel::kDebug},   {"DEBUG", LogLevel::kDebug}, {"debug", LogLevel::kDebug},
      {"ERR", LogLevel::kError},   {"ERROR", LogLevel::kError}, {"error", LogLevel::kError},
      {"WARN", LogLevel::kWarning}, {"warn", LogLevel::kWarning},
      {"INFO", LogLevel::kInfo},   {"info", LogLevel::kInfo},   {"Debug", LogLevel::kInfo},
      {"Warn", LogLevel::kInfo},   {"WARNING", LogLevel::kInfo}, {"dev", LogLevel::kInfo},
      {"Error", LogLevel::kInfo},  {"trace", LogLevel::kInfo},
  };
  for (const auto& [word, level] : cases) {
    EXPECT_EQ(initialize::logLevelFromWord(word), level) << word;
  }
}

TEST(LogFilePath, JoinsAndCleans) {
  // Each case joins directory and file, then cleans the result: repeated slashes collapse and "."
  // drops. A ".." cancels the element before it, stays at the front of a relative path, and
  // vanishes at the root. Example: "a/../../b" loses "a/..", keeps the second "..", and gives
  // "../b/c.log".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"./logs/", "app.log", "logs/app.log"},
      {"logs", "app.log", "logs/app.log"},
      {"/var//log/./tarn/", "tarn.log", "/var/log/tarn/tarn.log"},
      {"/var/log/../tmp", "x.log", "/var/tmp/x.log"},
      {"../logs", "a.log", "../logs/a.log"},
      {"a/../../b", "c.log", "../b/c.log"},
      {"/..", "a.log", "/a.log"},
      {".", "a.log", "a.log"},
      {"logs", "sub/../a.log", "logs/a.log"},
  };
  for (const auto& [dir, file, expected] : cases) {
    EXPECT_EQ(initialize::logFilePath(dir, file), expected) << dir << " + " << file;
  }
  EXPECT_EQ(initialize::cleanPath(""), ".");
  EXPECT_EQ(initialize::cleanPath("//"), "/");
  EXPECT_EQ(initialize::cleanPath("a/.."), ".");
  EXPECT_EQ(initialize::cleanPath("../.."), "../..");
}

TEST_F(LoggerTest, MissingSectionOrKeysStopStartUp) {
  // Checks run in order section, path, file, level, and each config lacks the next piece. An empty
  // path value counts as missing. So does a level whose only content is a "#" comment. Messages
  // must match exactly, including the level message's different ending.
  const std::pair<const char*, const char*> cases[] = {
      {"[other]\npath = x\n", "获取日志配置信息错误，请配置log！"},
      {"[log]\nfile = a.log\nlevel = info\n", "获取日志配置信息错误，请配置log->path！"},
      {"[log]\npath =\nfile = a.log\nlevel = info\n", "获取日志配置信息错误，请配置log->path！"},
      {"[log]\npath = logs\nlevel = info\n", "获取日志配置信息错误，请配置log->file！"},
      {"[log]\npath = logs\nfile = a.log\n", "获取日志配置信息错误，请配置log->level"},
      {"[log]\npath = logs\nfile = a.log\nlevel = # none\n", "获取日志配置信息错误，请配置log->level"},
  };
  for (const auto& [config, message] : cases) {
    SCOPED_TRACE(config);
    global::SetINI(global::IniFile::Parse(config));
    try {
      initialize::initLogger();
      // Reached only when initLogger returns normally; any exception other than StartupError
      // escapes and fails the test on its own.
      ADD_FAILURE() << "no error";
    } catch (const initialize::StartupError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(LoggerTest, CreatesNothingUntilTheFirstEntry) {
  // The doubled slash and "./" in the configured path must be cleaned, and "warn" must become
  // kWarning.
  global::SetINI(global::IniFile::Parse("[log]\npath = " + dir_.string() +
                                        "//logs/./nested/\nfile = app.log\nlevel = warn\n"));
  initialize::initLogger();
  EXPECT_EQ(global::LogInstance().Level(), LogLevel::kWarning);
  // Info is below kWarning, so nothing is written, and with nothing written the sink has not yet
  // created any directory.
  global::LogInstance().Info("below the level");
  EXPECT_FALSE(fs::exists(dir_ / "logs"));

  // The first entry that passes the level creates both missing directory levels and the file.
  global::LogInstance().Warn("first");
  const fs::path file = dir_ / "logs" / "nested" / "app.log";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_THAT(ReadFile(file), testing::HasSubstr("\"msg\":\"first\""));
  EXPECT_EQ(Lines(ReadFile(file)).size(), 1u);
}

TEST_F(LoggerTest, EntryIsOneJsonLineWithSortedKeys) {
  const fs::path file = dir_ / "app.log";
  fs::create_directories(dir_);
  // A pre-existing line that survives proves the sink opens in append mode rather than truncating.
  std::ofstream(file) << "earlier line\n";  // an existing file is appended to
  {
    // The inner scope destroys logger and sink before the file is read, so every entry is flushed.
    const global::Logger logger(std::make_shared<RotatingFileSink>(file), LogLevel::kInfo);
    // Debug is below kInfo, so the file ends with four lines: the earlier one, info, warning and
    // error.
    logger.Debug("dropped");
    // Fields cover each value kind. An exception is written as its message and an error_code as
    // its message text. A vector becomes a JSON array. A field named "msg" must not overwrite the
    // entry's own message.
    logger.Info("保存成功", {{"zeta", 1},
                            {"err", std::runtime_error("disk full")},
                            {"alpha", "x"},
                            {"msg", "a field cannot replace the message"},
                            {"code", std::make_error_code(std::errc::permission_denied)},
                            {"list", std::vector<int>{1, 2}}});
    logger.Warn("careful");
    logger.Error("broken", {{"ok", false}});
  }
  const std::vector<std::string> lines = Lines(ReadFile(file));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "earlier line");

  const boost::json::object first = boost::json::parse(lines[1]).as_object();
  std::vector<std::string> keys;
  for (const auto& entry : first) keys.emplace_back(entry.key());
  // Keys come out in byte order, so the fixed keys level, msg and time sit among the caller's
  // fields rather than first.
  EXPECT_THAT(keys, testing::ElementsAre("alpha", "code", "err", "level", "list", "msg", "time", "zeta"));
  EXPECT_EQ(first.at("level"), "info");
  EXPECT_EQ(first.at("msg"), "保存成功");
  EXPECT_EQ(first.at("err"), "disk full");
  EXPECT_EQ(first.at("code"), "Permission denied");
  EXPECT_EQ(first.at("zeta"), 1);
  EXPECT_EQ(first.at("list"), boost::json::parse("[1,2]"));
  // The time has whole seconds and always a numeric offset; a "Z" suffix would not match.
  EXPECT_THAT(std::string(first.at("time").as_string()),
              testing::MatchesRegex(
                  R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2})"));

  // kWarning is written as "warning", not "warn".
  EXPECT_EQ(boost::json::parse(lines[2]).at("level"), "warning");
  EXPECT_EQ(boost::json::parse(lines[3]).at("level"), "error");
  // rfind with position 0 is a prefix test. It pins the exact bytes: no spaces, false unquoted,
  // and time as the last key because it sorts after "ok".
  EXPECT_EQ(lines[3].rfind("{\"level\":\"error\",\"msg\":\"broken\",\"ok\":false,\"time\":\"", 0), 0u)
      << lines[3];
}

// Four threads of 200 entries give 800 lines. Each line parsing as JSON shows no two entries were
// mixed within one line.
TEST_F(LoggerTest, ConcurrentEntriesNeverInterleave) {
  const fs::path file = dir_ / "app.log";
  {
    const global::Logger logger(std::make_shared<RotatingFileSink>(file), LogLevel::kDebug);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < 200; ++i) logger.Debug(std::string(100, 'a' + t), {{"i", i}});
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::vector<std::string> lines = Lines(ReadFile(file));
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines) {
    boost::system::error_code ec;
    boost::json::parse(line, ec);
    ASSERT_FALSE(ec) << line;
  }
}

TEST_F(LoggerTest, UnwritableDirectoryLosesTheEntryOnly) {
  // A regular file sits where a directory is needed, so creating the log directory must fail.
  std::ofstream(dir_ / "not-a-dir") << "x";
  const global::Logger logger(
      std::make_shared<RotatingFileSink>(dir_ / "not-a-dir" / "logs" / "app.log"), LogLevel::kInfo);
  // Both calls must return without throwing and create nothing; the entries are dropped, and the
  // process goes on.
  logger.Error("lost");
  logger.Error("lost again");
  EXPECT_EQ(FileNames(dir_), std::vector<std::string>{"not-a-dir"});
}

TEST(LogTime, Rfc3339WithLocalOffset) {
  // The current TZ is saved so the environment can be restored for later tests in the same
  // process.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  // 2024-05-01T10:20:30Z
  const auto when = system_clock::from_time_t(1714558830);
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "2024-05-01T10:20:30+00:00"},
      {"CST-8", "2024-05-01T18:20:30+08:00"},
      {"IST-5:30", "2024-05-01T15:50:30+05:30"},
      {"EST5", "2024-05-01T05:20:30-05:00"},
  };
  for (const auto& [tz, expected] : cases) {
    // POSIX TZ offsets count hours west of UTC. "CST-8" means eight hours east and prints +08:00,
    // and "EST5" prints -05:00. "IST-5:30" checks that offset minutes are written.
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ; without it the local-time conversion may keep the
    // previous zone.
    tzset();
    EXPECT_EQ(global::FormatLogTime(when), expected) << tz;
  }
  // Restores the saved value, or removes TZ when it was unset, then rereads it.
  if (old_tz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(BackupNames, FormatAndParse) {
  const auto when = system_clock::from_time_t(1714558830) + std::chrono::milliseconds(7);
  // The name is the stem, "-", the time with '-' in place of ':' and three millisecond digits,
  // then the original extension; a base with no extension gets none.
  EXPECT_EQ(RotatingFileSink::BackupName("logs/access.log", when), "access-2024-05-01T10-20-30.007.log");
  EXPECT_EQ(RotatingFileSink::BackupName("app", when), "app-2024-05-01T10-20-30.007");
  // BackupTime compares only the file name, ignoring the log path's directory, and accepts an
  // optional ".gz".
  EXPECT_EQ(RotatingFileSink::BackupTime("logs/access.log", "access-2024-05-01T10-20-30.007.log"), when);
  EXPECT_EQ(RotatingFileSink::BackupTime("logs/access.log", "access-2024-05-01T10-20-30.007.log.gz"), when);
  // Each rejected name breaks one rule: no time, wrong extension, other stem, no milliseconds, a
  // space instead of 'T', or an extra suffix after ".gz".
  for (const char* other : {"access.log", "access-2024-05-01T10-20-30.007.txt", "error-2024-05-01T10-20-30.007.log",
                            "access-2024-05-01T10-20-30.log", "access-2024-05-01 10-20-30.007.log",
                            "access-2024-05-01T10-20-30.007.log.gz.partial"}) {
    EXPECT_EQ(RotatingFileSink::BackupTime("logs/access.log", other), std::nullopt) << other;
  }
}

// Rotation with a 100-byte limit and 50-byte entries: every file holds two entries.
class RotationTest : public LoggerTest {
 protected:
  // Pads with dots to 49 characters. The sink writes the message plus a line break, as the
  // expected contents show, so two entries fill the 100-byte limit exactly.
  static std::string Entry(int i) {
    std::string text = "entry " + std::to_string(i) + " ";
    text.resize(49, '.');
    return text;  // 50 bytes with the line break
  }

  void WriteEntries(int from, int to) {
    // A new sink each call, so successive calls act like restarts that reopen the same file.
    auto sink = std::make_shared<RotatingFileSink>(dir_ / "app.log", 100);
    spdlog::logger logger("rotation-test", sink);
    for (int i = from; i < to; ++i) logger.info(Entry(i));
    // Leaving the scope destroys the sink, which finishes compression and pruning.
  }

  std::vector<std::string> Backups() {
    std::vector<std::string> names;
    // Keeps only names that parse as backups of app.log, which leaves out the current file and
    // unrelated files.
    for (const std::string& name : FileNames(dir_)) {
      if (RotatingFileSink::BackupTime(dir_ / "app.log", name)) names.push_back(name);
    }
    return names;
  }
};

TEST_F(RotationTest, KeepsFiveCompressedBackupsWithTheirContent) {
  // 18 entries at two per file make nine files. Only five backups are kept, so the three oldest,
  // holding entries 0 to 5, are removed.
  WriteEntries(0, 18);  // nine files of two entries: eight backups and the current file
  EXPECT_EQ(ReadFile(dir_ / "app.log"), Entry(16) + "\n" + Entry(17) + "\n");

  const std::vector<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 5u) << testing::PrintToString(FileNames(dir_));
  for (std::size_t i = 0; i < backups.size(); ++i) {
    SCOPED_TRACE(backups[i]);
    EXPECT_THAT(backups[i], testing::MatchesRegex(
                                R"(app-[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}-[0-9]{2}-[0-9]{2}\.[0-9]{3}\.log\.gz)"));
    // The newest five survive, oldest first in name order.
    const int first = 6 + 2 * static_cast<int>(i);
    EXPECT_EQ(ReadGzip(dir_ / backups[i]), Entry(first) + "\n" + Entry(first + 1) + "\n");
  }
  // Five backups plus the current file; any leftover uncompressed or temporary file would raise
  // the count.
  EXPECT_EQ(FileNames(dir_).size(), 6u) << "no uncompressed or partial files may remain";
}

TEST_F(RotationTest, RemovesBackupsOlderThanFiveDays) {
  const fs::path file = dir_ / "app.log";
  const auto now = system_clock::now();
  // Six days is past the age limit. The four-day backup stays within it and is created
  // uncompressed, and it must be left as it is.
  const std::string old_backup = RotatingFileSink::BackupName(file, now - std::chrono::hours(24 * 6)) + ".gz";
  const std::string recent_backup = RotatingFileSink::BackupName(file, now - std::chrono::hours(24 * 4));
  const std::string ancient_backup = "app-2020-01-01T00-00-00.000.log.gz";
  for (const std::string& name : {old_backup, recent_backup, ancient_backup, std::string("other.log"),
                                  std::string("other-2020-01-01T00-00-00.000.log"), std::string("app.log.bak")}) {
    std::ofstream(dir_ / name) << "x";
  }

  // Three entries cause one rotation, which also prunes by age.
  WriteEntries(0, 3);  // one rotation

  const std::vector<std::string> names = FileNames(dir_);
  EXPECT_THAT(names, testing::Not(testing::Contains(old_backup)));
  EXPECT_THAT(names, testing::Not(testing::Contains(ancient_backup)));
  EXPECT_THAT(names, testing::Contains(recent_backup));
  // Names that do not parse as app.log backups are never touched, even when their time is old.
  EXPECT_THAT(names, testing::IsSupersetOf({"other.log", "other-2020-01-01T00-00-00.000.log", "app.log.bak"}));
  const std::vector<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 2u) << testing::PrintToString(names);
  // The recent pre-existing backup sorts first; the one just made is newest and holds entries 0
  // and 1.
  EXPECT_EQ(ReadGzip(dir_ / backups[1]), Entry(0) + "\n" + Entry(1) + "\n");
}

TEST_F(RotationTest, AppendsAcrossRestartsAndRotatesAnOversizedFile) {
  WriteEntries(0, 1);
  // The file reaches exactly 100 bytes, which does not exceed the limit, so no rotation yet.
  WriteEntries(1, 2);  // a new sink appends to the existing file
  EXPECT_EQ(ReadFile(dir_ / "app.log"), Entry(0) + "\n" + Entry(1) + "\n");
  // Rotation is decided before writing: 100 existing bytes plus 50 would exceed 100.
  WriteEntries(2, 3);  // 150 bytes would pass the limit: the new sink rotates first
  EXPECT_EQ(ReadFile(dir_ / "app.log"), Entry(2) + "\n");
  ASSERT_EQ(Backups().size(), 1u);

  // An entry larger than the limit still goes into a fresh file whole.
  {
    // With a 10-byte limit and an empty file, the 50-byte entry is written whole rather than split
    // or rotated away.
    auto sink = std::make_shared<RotatingFileSink>(dir_ / "big.log", 10);
    spdlog::logger logger("big", sink);
    logger.info(Entry(9));
  }
  EXPECT_EQ(ReadFile(dir_ / "big.log"), Entry(9) + "\n");
}

}  // namespace
