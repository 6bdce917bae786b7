/*
 * Checks LayOutRoot, which creates the root and its conf directory with svnserve.conf, authz and
 * passwd when conf is absent. It leaves an existing conf untouched, whether that is a directory or
 * a plain file. std::nullopt means success, and a failure comes back as a message naming the path.
 * Each test works in its own mkdtemp directory, which TearDown removes.
 */
#include "app/hosting/default_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class LayOutRootTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarn-root-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer, so afterwards pattern holds the created
    // directory's name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only enabled and root are set; the other fields keep their defaults.
  hosting::SvnserveSettings At(const fs::path& root) {
    hosting::SvnserveSettings settings;
    settings.enabled = true;
    settings.root = root.string();
    return settings;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned Mode(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    // The mask drops the file-type bits, so a directory compares as 0700.
    return info.st_mode & 07777;
  }

  fs::path dir_;
};

TEST_F(LayOutRootTest, MakesTheRootAndAConfigurationThatRefusesAnonymousClients) {
  // Two missing levels under dir_ show that parent directories are created.
  const fs::path root = dir_ / "data" / "svn";
  ASSERT_EQ(hosting::LayOutRoot(At(root)), std::nullopt);
  const std::string conf = Read(root / "conf" / "svnserve.conf");
  // Every line but the first is matched from a preceding newline, so a key cannot match in the
  // middle of another line.
  for (const char* line : {"[general]\n", "\nanon-access = none\n", "\nauth-access = write\n", "\npassword-db = passwd\n",
                           "\nauthz-db = authz\n", "\nrealm = TARN Manager\n"}) {
    EXPECT_THAT(conf, HasSubstr(line));
  }
  EXPECT_EQ(Read(root / "conf" / "authz"), "[groups]\n");
  EXPECT_EQ(Read(root / "conf" / "passwd"), "[users]\n");
  // conf is 0700 and its files 0600, so only the owner can read them.
  EXPECT_EQ(Mode(root / "conf"), 0700u);
  for (const char* name : {"svnserve.conf", "authz", "passwd"}) EXPECT_EQ(Mode(root / "conf" / name), 0600u) << name;
}

TEST_F(LayOutRootTest, AnExistingConfigurationIsNeverRewritten) {
  const fs::path root = dir_ / "svn";
  fs::create_directories(root / "conf");
  std::ofstream(root / "conf" / "svnserve.conf") << "[general]\nanon-access = read\n";
  ASSERT_EQ(hosting::LayOutRoot(At(root)), std::nullopt);
  EXPECT_EQ(Read(root / "conf" / "svnserve.conf"), "[general]\nanon-access = read\n");
  // With conf present, nothing inside it is added.
  EXPECT_FALSE(fs::exists(root / "conf" / "authz"));

  std::ofstream(dir_ / "other") << "x";  // "conf" as a plain file is someone's too
  fs::create_directories(dir_ / "r2");
  fs::rename(dir_ / "other", dir_ / "r2" / "conf");
  // A plain file named conf also counts as existing: the call succeeds and leaves the file's
  // contents alone.
  EXPECT_EQ(hosting::LayOutRoot(At(dir_ / "r2")), std::nullopt);
  EXPECT_EQ(Read(dir_ / "r2" / "conf"), "x");
}

TEST_F(LayOutRootTest, ARootThatCannotBeMadeSaysWhere) {
  std::ofstream(dir_ / "file") << "x";
  // A path under a regular file cannot be created, and the message must contain the full root
  // path.
  const auto failure = hosting::LayOutRoot(At(dir_ / "file" / "svn"));
  ASSERT_TRUE(failure.has_value());
  EXPECT_THAT(*failure, HasSubstr((dir_ / "file" / "svn").string()));
}

}  // namespace
