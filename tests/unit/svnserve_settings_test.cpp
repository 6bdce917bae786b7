/*
 * Tests ReadSvnserveSettings, which turns the [svnserve] section of a parsed IniFile into
 * hosting::SvnserveSettings. It also tests the address, conf directory and svnserve argument list
 * derived from those settings. A wrong value throws initialize::StartupError, whose message names
 * the key.
 */
#include "app/initialize/svnserve_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/global/ini.h"
#include "app/initialize/startup_error.h"

namespace {

using initialize::ReadSvnserveSettings;
using testing::ElementsAre;

hosting::SvnserveSettings Read(const std::string& text) { return ReadSvnserveSettings(global::IniFile::Parse(text)); }

// Returns the StartupError message, or "(accepted)" when nothing is thrown, so a wrongly accepted
// value shows up as a string mismatch. Any other exception type escapes and fails the test.
std::string Refusal(const std::string& text) {
  try {
    Read(text);
  } catch (const initialize::StartupError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(SvnserveSettings, NoSectionMeansNotEnabled) {
  // A missing section means disabled without any error, even when other keys are present; "off"
  // disables it as well.
  EXPECT_FALSE(Read("port = 1\n").enabled);
  EXPECT_FALSE(Read("[svnserve]\nenabled = off\n").enabled);
}

TEST(SvnserveSettings, DefaultsAndArguments) {
  const hosting::SvnserveSettings s = Read("[svnserve]\nenabled = true\n");
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.root, (std::filesystem::current_path() / "data/svn").string());
  EXPECT_EQ(s.SvnAddress(), "svn://127.0.0.1:3690");
  EXPECT_EQ(s.ConfDir(), s.root + "/conf");
  EXPECT_THAT(s.Arguments(), ElementsAre("--foreground", "-d", "-r", s.root, "--config-file",
                                         s.root + "/conf/svnserve.conf", "--listen-port", "3690"));
}

TEST(SvnserveSettings, GivenValues) {
  const hosting::SvnserveSettings s = Read(
      "[svnserve]\nenabled = yes\nroot = /srv/svn/./roots/\nlisten_host = 127.0.0.1\n"
      "listen_port = 0x1000\npublic_host = svn.example.org\n");
  // The "." segment and the trailing slash are removed from the root.
  EXPECT_EQ(s.root, "/srv/svn/roots");
  // "0x1000" is read as hexadecimal, giving port 4096. public_host takes the place of the listen
  // host in the address.
  EXPECT_EQ(s.SvnAddress(), "svn://svn.example.org:4096");
  EXPECT_THAT(s.Arguments(), ElementsAre("--foreground", "-d", "-r", "/srv/svn/roots", "--config-file",
                                         "/srv/svn/roots/conf/svnserve.conf", "--listen-port", "4096",
                                         "--listen-host", "127.0.0.1"));
  // An IPv6 host gets exactly one pair of brackets whether or not it was written with them.
  EXPECT_EQ(Read("[svnserve]\nenabled = 1\npublic_host = ::1\n").SvnAddress(), "svn://[::1]:3690");
  EXPECT_EQ(Read("[svnserve]\nenabled = 1\npublic_host = [::1]\n").SvnAddress(), "svn://[::1]:3690");
}

TEST(SvnserveSettings, WrongValuesStopStartUpNamingTheKey) {
  // enabled is required once the section exists, and "Y" is refused although "yes", "1", "true"
  // and "off" are accepted above. Ports must be from 1 to 65535. Hosts are refused when they start
  // with "--", hold a blank, "/" or "@", or are a quoted empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[svnserve]\nroot = /x\n", "配置文件：[svnserve] enabled应该是true或false！"},
      {"[svnserve]\nenabled = Y\n", "配置文件：[svnserve] enabled应该是true或false！"},
      {"[svnserve]\nenabled = true\nroot =\n", "配置文件：[svnserve] root不能为空！"},
      {"[svnserve]\nenabled = true\nlisten_port = 0\n", "配置文件：[svnserve] listen_port应该是1到65535之间的整数！"},
      {"[svnserve]\nenabled = true\nlisten_port = 65536\n", "配置文件：[svnserve] listen_port应该是1到65535之间的整数！"},
      {"[svnserve]\nenabled = true\nlisten_port = svn\n", "配置文件：[svnserve] listen_port应该是1到65535之间的整数！"},
      {"[svnserve]\nenabled = true\nlisten_host = --help\n", "配置文件：[svnserve] listen_host应该是主机名或IP地址！"},
      {"[svnserve]\nenabled = true\nlisten_host = a b\n", "配置文件：[svnserve] listen_host应该是主机名或IP地址！"},
      {"[svnserve]\nenabled = true\npublic_host = evil/x\n", "配置文件：[svnserve] public_host应该是主机名或IP地址！"},
      {"[svnserve]\nenabled = true\npublic_host = user@host\n", "配置文件：[svnserve] public_host应该是主机名或IP地址！"},
      {"[svnserve]\nenabled = true\npublic_host = \"\"\n", "配置文件：[svnserve] public_host应该是主机名或IP地址！"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(Refusal(text), message) << text;
}

}  // namespace
