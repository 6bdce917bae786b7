/*
 * Checks the INI reader and its helpers. It covers how IniFile::Parse splits text into sections
 * and keys and how it treats values, quotes, comments, continuation lines and repeats. It also
 * checks the line-numbered messages Parse throws on bad input and the accepted spellings for
 * ParseBool and ParseInt. The fixture tests write real files under a per-test scratch directory to
 * check IniFile::Load errors and initialize::initConfig. initConfig reads ./config/config.ini into
 * the process-wide INI and reports failures as StartupError. InitConfig also moves the working
 * directory into that scratch directory and resets the global INI afterwards, so no test sees
 * another's configuration.
 */
#include "app/global/ini.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "app/initialize/config.h"
#include "app/initialize/startup_error.h"

namespace {

using global::IniFile;
using global::ParseBool;
using global::ParseInt;
using testing::HasSubstr;

// Turns a parse failure into its message, or into a marker string when nothing is thrown, so a
// missing error shows up as a plain mismatch. Exceptions not derived from runtime_error still
// propagate.
std::string ParseError(std::string_view text) {
  try {
    IniFile::Parse(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(parsed without error)";
}

TEST(IniParse, SectionsKeysAndDefaultSection) {
  // Covers both ':' and '=' as separators, padding around keys and values, and a section name
  // written with spaces inside the brackets.
  const IniFile ini = IniFile::Parse(
      "db_sqlite = true\n"
      "port: 8080\n"
      "\n"
      "[sqlite]\n"
      "  dbname   =   tarn.db  \n"
      "[ log ]\n"
      "path=./logs\n"
      "Path = other\n");
  EXPECT_EQ(ini.Section("").Key("db_sqlite"), "true");
  EXPECT_EQ(ini.Section("").Key("port"), "8080");
  EXPECT_EQ(ini.Section("sqlite").Key("dbname"), "tarn.db");
  // Keys belong only to the section they appear under; the default section does not see "dbname".
  EXPECT_FALSE(ini.Section("").HasKey("dbname"));
  // Names are case-sensitive and trimmed.
  EXPECT_EQ(ini.Section("log").Key("path"), "./logs");
  EXPECT_EQ(ini.Section("log").Key("Path"), "other");
  // Section never fails for an unknown name: it answers a section whose keys all read "", as for
  // "LOG" here.
  EXPECT_EQ(ini.Section("LOG").Key("path"), "");
  ASSERT_NE(ini.FirstSection("log"), nullptr);
  EXPECT_EQ(ini.FirstSection("log")->Name(), "log");
}

TEST(IniParse, AbsentKeysAndSectionsReadEmpty) {
  const IniFile ini = IniFile::Parse("[admin]\n");
  EXPECT_EQ(ini.Section("admin").Key("username"), "");
  EXPECT_FALSE(ini.Section("admin").HasKey("username"));
  // FirstSection is the form that tells absent from empty: nullptr only when no header names the
  // section.
  EXPECT_NE(ini.FirstSection("admin"), nullptr);  // present, if empty
  EXPECT_EQ(ini.FirstSection("log"), nullptr);
  EXPECT_EQ(ini.Section("log").Key("path"), "");
  EXPECT_TRUE(ini.Section("log").AllKeys().empty());
}

TEST(IniParse, ValueForms) {
  struct Case {
    const char* line;
    const char* value;
  };
  // Unquoted values stop at '#' or ';'. Double quotes, backticks and triple quotes keep those
  // characters and inner padding. Only the first separator splits the line, and trailing spaces
  // and tabs are trimmed.
  const Case cases[] = {
      {"k = admin#1", "admin"},
      {"k = admin;1", "admin"},
      {"k = \"admin#1\"", "admin#1"},
      {"k = `admin;1`", "admin;1"},
      {"k = \"\"\"a \"quoted\" #word\"\"\"", "a \"quoted\" #word"},
      {"k = \"  padded  \"  # trailing comment", "  padded  "},
      {"k = \"\"", ""},
      {"k =", ""},
      {"k = a = b : c", "a = b : c"},
      {"k: x", "x"},
      {"k = x: y", "x: y"},
      {"k=\"ends\" ; note", "ends"},
      {"k = with\ttab\t", "with\ttab"},
      {"k = \"back\\slash\\\"", "back\\slash\\"},  // no continuation inside quotes
      {"k = 中文值", "中文值"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IniFile::Parse(c.line).Section("").Key("k"), c.value);
  }
}

TEST(IniParse, CommentLinesAndLineEndings) {
  // CR before LF is dropped. A line whose first non-blank character is '#' or ';' is a comment,
  // even if it looks like "key = value", and a comment may follow a section header.
  const IniFile ini = IniFile::Parse(
      "\xEF\xBB\xBF# leading comment\r\n"
      "; another = not a key\r\n"
      "   # indented comment\r\n"
      "a = 1\r\n"
      "[s] # section comment\r\n"
      "b = 2");
  EXPECT_EQ(ini.Section("").Key("a"), "1");
  EXPECT_FALSE(ini.Section("").HasKey("; another"));
  EXPECT_EQ(ini.Section("s").Key("b"), "2");
}

TEST(IniParse, ContinuationLines) {
  // A trailing backslash joins the next line with its leading blanks removed. Text before the
  // backslash keeps its space, so "one \" + "two\" + "three" gives "one twothree". A backslash
  // after a comment does not continue, and one on the last line is dropped.
  const IniFile ini = IniFile::Parse(
      "joined = one \\\n"
      "    two\\\n"
      "three # cut here\n"
      "next = after\n"
      "commented = value # not continued \\\n"
      "plain = x\n"
      "last = dangling \\");
  EXPECT_EQ(ini.Section("").Key("joined"), "one twothree");
  EXPECT_EQ(ini.Section("").Key("next"), "after");
  EXPECT_EQ(ini.Section("").Key("commented"), "value");
  EXPECT_EQ(ini.Section("").Key("plain"), "x");
  EXPECT_EQ(ini.Section("").Key("last"), "dangling");
}

TEST(IniParse, MultiLineQuotedValues) {
  // Inside triple quotes or backticks, line breaks and the lines between are kept verbatim, so a
  // bracketed line there opens no section.
  const IniFile ini = IniFile::Parse(
      "a = \"\"\"first\n"
      "[not a section]\n"
      "  last\"\"\"\n"
      "b = `x\n"
      "y` # comment\n"
      "c = 3\n");
  EXPECT_EQ(ini.Section("").Key("a"), "first\n[not a section]\n  last");
  EXPECT_EQ(ini.Section("").Key("b"), "x\ny");
  EXPECT_EQ(ini.Section("").Key("c"), "3");
  EXPECT_EQ(ini.FirstSection("not a section"), nullptr);
}

TEST(IniParse, RepeatsKeepLastValueAndMergeSections) {
  // A repeated header adds to the earlier section instead of making a second one, and a repeated
  // key keeps its last value. So three distinct keys remain.
  const IniFile ini = IniFile::Parse(
      "[log]\n"
      "path = first\n"
      "file = a.log\n"
      "[other]\n"
      "x = 1\n"
      "[log]\n"
      "path = second\n"
      "level = info\n");
  const global::IniSection* log = ini.FirstSection("log");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->Key("path"), "second");
  EXPECT_EQ(log->Key("file"), "a.log");
  EXPECT_EQ(log->Key("level"), "info");
  EXPECT_EQ(log->AllKeys().size(), 3u);
}

TEST(IniParse, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Errors are numbered from 1. An unterminated quote is reported at the line where it opened,
  // while stray text after a multi-line quote is reported at the line where it closed.
  const Case cases[] = {
      {"a = 1\njust words\n", "line 2: expected \"[section]\" or \"key = value\", got \"just words\""},
      {"[log\n", "line 1: unclosed section header \"[log\""},
      {"\n[  ]\n", "line 2: empty section name"},
      {"[log] extra\n", "line 1: unexpected text after section header \"[log] extra\""},
      {"= value\n", "line 1: missing key name before \"=\""},
      {"k = \"open\n", "line 1: unterminated quoted value, expected closing \""},
      {"x = 1\nk = \"\"\"open\nmore\n", "line 2: unterminated quoted value, expected closing \"\"\""},
      {"k = \"a\" b\n", "line 1: unexpected text after closing quote: \"b\""},
      {"k = `a\nb` c\n", "line 2: unexpected text after closing quote: \"c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseError(c.text), c.message);
  }
}

TEST(IniParse, BooleanTable) {
  // Only all-lowercase, capitalised and all-caps spellings are accepted. Mixed case, surrounding
  // spaces, "Y"/"N" and other numbers are rejected.
  for (const char* word : {"1", "t", "T", "y", "true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"}) {
    EXPECT_EQ(ParseBool(word), std::optional<bool>(true)) << word;
  }
  for (const char* word : {"0", "f", "F", "n", "false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"}) {
    EXPECT_EQ(ParseBool(word), std::optional<bool>(false)) << word;
  }
  for (const char* word : {"", "Y", "N", "maybe", "tRUE", "yES", " true", "true ", "2", "oN"}) {
    EXPECT_EQ(ParseBool(word), std::nullopt) << '"' << word << '"';
  }
}

TEST(IniParse, IntegerTable) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // 0x, 0o and 0b prefixes are accepted, and a bare leading 0 means octal, so "010" is 8 and
  // "08080" fails. An underscore may sit between digits or right after a prefix, but not first,
  // last or doubled. The full int64 range is accepted and one past either end fails.
  const Case cases[] = {
      {"8080", 8080},
      {"0x1F90", 8080},
      {"0X1f90", 8080},
      {"010", 8},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0", 0},
      {"-0", 0},
      {"+42", 42},
      {"-0x10", -16},
      {"1_000_000", 1000000},
      {"0x_1F", 31},
      {"0_10", 8},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0x10000000000000000", std::nullopt},
      {"08080", std::nullopt},
      {"09", std::nullopt},
      {"0b102", std::nullopt},
      {"0x", std::nullopt},
      {"0xG", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12abc", std::nullopt},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1__0", std::nullopt},
      {"0x_", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
  }
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test name make the directory unique per run and per test; remove_all
    // first clears anything a crashed earlier run left behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("tarn-ini-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes the text byte for byte, so CR and LF reach the parser exactly as given.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
};

using IniLoad = TempDir;

TEST_F(IniLoad, ReadsFileAndReportsOpenErrors) {
  Write(dir_ / "a.ini", "[s]\nk = v\n");
  EXPECT_EQ(IniFile::Load((dir_ / "a.ini").string()).Section("s").Key("k"), "v");

  const std::string missing = (dir_ / "missing.ini").string();
  try {
    IniFile::Load(missing);
    FAIL() << "missing file loaded";
  } catch (const std::runtime_error& e) {
    // A missing file fails at open. A directory opens but fails at read, with the message naming
    // the step and the path.
    EXPECT_EQ(std::string(e.what()), "open " + missing + ": no such file or directory");
  }

  try {
    IniFile::Load(dir_.string());
    FAIL() << "directory loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "read " + dir_.string() + ": is a directory");
  }
}

// initConfig reads a path relative to the working directory, so these tests move into
// a scratch directory and back.
class InitConfig : public TempDir {
 protected:
  // The old working directory is saved before moving, so TearDown can restore it before removing
  // the scratch directory.
  void SetUp() override {
    TempDir::SetUp();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    // Resets the process-wide INI to an empty file, so a configuration loaded here does not leak
    // into later tests.
    global::SetINI(IniFile());
    TempDir::TearDown();
  }
  std::filesystem::path old_cwd_;
};

TEST_F(InitConfig, LoadsIntoProcessWideIni) {
  Write(dir_ / "config" / "config.ini", "port = 0x1F90\n[log]\nlevel = DEV\n");
  initialize::initConfig();
  // The value is stored as raw text "0x1F90"; only ParseInt turns it into 8080.
  EXPECT_EQ(ParseInt(global::INI().Section("").Key("port")), 8080);
  EXPECT_EQ(global::INI().Section("log").Key("level"), "DEV");
}

TEST_F(InitConfig, MissingOrMalformedFileStopsStartUp) {
  try {
    initialize::initConfig();
    FAIL() << "no error for a missing file";
  } catch (const initialize::StartupError& e) {
    // The Load error text is wrapped in a fixed prefix and full-width parentheses.
    EXPECT_EQ(std::string(e.what()),
              "获取配置文件错误！（open ./config/config.ini: no such file or directory）");
  }

  // A file that exists but does not parse fails the same way, with the parser's line-numbered
  // message inside the parentheses.
  Write(dir_ / "config" / "config.ini", "port = 1\nnonsense\n");
  try {
    initialize::initConfig();
    FAIL() << "no error for a malformed file";
  } catch (const initialize::StartupError& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("获取配置文件错误！（line 2: "));
    EXPECT_THAT(std::string(e.what()), testing::EndsWith("）"));
  }
}

}  // namespace
