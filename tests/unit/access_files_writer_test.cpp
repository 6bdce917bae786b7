#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/service/access_files.h"

namespace {

namespace fs = std::filesystem;
using repo_service::AccessFiles;
using repo_service::SvnTools;
using repo_service::WriteAccessFiles;
using testing::HasSubstr;

/// Sets the immutable attribute of a file or directory (nothing may rename, replace or
/// create there, whoever asks) for as long as it lives. Ok() is false where the file
/// system or the process cannot set it.
class Immutable {
 public:
  explicit Immutable(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
    int immutable = flags_ | FS_IMMUTABLE_FL;
    set_ = ioctl(fd_, FS_IOC_SETFLAGS, &immutable) == 0;
  }
  ~Immutable() {
    Undo();
    if (fd_ >= 0) close(fd_);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool Ok() const { return set_; }
  void Undo() {
    if (set_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    set_ = false;
  }

 private:
  int fd_;
  int flags_ = 0;
  bool set_ = false;
};

const AccessFiles kNew{"[groups]\ndev = alice\n\n[/]\n@dev = rw\n", "[users]\nalice = new secret\n"};

class AccessWriter : public testing::Test {
 protected:
  void SetUp() override {
    for (fs::path* dir : {&dir_, &tools_dir_}) {
      std::string pattern = (fs::temp_directory_path() / "tarn-conf-XXXXXX").string();
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      *dir = pattern;
    }
    tools_.svnauthz = "/usr/bin/svnauthz";
    tools_.timeout = std::chrono::seconds(30);
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
    fs::remove_all(tools_dir_);
  }

  void Put(const std::string& name, const std::string& text, mode_t mode = 0644) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  void PutOldPair() {
    Put("authz", "[groups]\n\n[/]\nold = r\n", 0640);
    Put("passwd", "[users]\nold = old secret\n", 0600);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    stat((dir_ / name).c_str(), &st);
    return st.st_mode & 07777;
  }
  std::string Tool(const std::string& name, const std::string& script) {
    const fs::path tool = tools_dir_ / name;
    std::ofstream(tool) << "#!/bin/sh\n" << script;
    fs::permissions(tool, fs::perms::owner_all);
    return tool.string();
  }
  // A stand-in for svnauthz that refuses every file, as svnauthz does a malformed one.
  std::string RefusingTool() {
    return Tool("refuse.sh",
                "echo \"svnauthz: E220003: Error while parsing authz file: '$3':\" >&2\n"
                "echo 'svnauthz: E220003: stand-in refusal' >&2\nexit 1\n");
  }

  fs::path dir_;
  fs::path tools_dir_;  // stand-in tools, outside the configuration directory
  SvnTools tools_;
};

TEST_F(AccessWriter, ReplacesThePairKeepingModesAndLeavesNoTemporaryFile) {
  PutOldPair();
  // The directory is taken lexically, so steps that lead back to it are fine.
  const std::string winding = dir_.string() + "//sub/.././";
  EXPECT_EQ(WriteAccessFiles(winding, kNew, tools_), std::nullopt);
  EXPECT_EQ(Read("authz"), kNew.authz);
  EXPECT_EQ(Read("passwd"), kNew.passwd);
  EXPECT_EQ(Mode("authz"), 0640u);
  EXPECT_EQ(Mode("passwd"), 0600u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

TEST_F(AccessWriter, ARelativeDirectoryIsTakenFromTheWorkingDirectory) {
  PutOldPair();
  const fs::path before = fs::current_path();
  fs::current_path(dir_.parent_path());
  const auto error = WriteAccessFiles(dir_.filename().string(), kNew, tools_);
  fs::current_path(before);
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(Read("passwd"), kNew.passwd);
}

TEST_F(AccessWriter, AMissingFileFailsTheRunAndNothingIsWritten) {
  for (const std::string missing : {"authz", "passwd"}) {
    const std::string present = missing == "authz" ? "passwd" : "authz";
    fs::remove(dir_ / missing);
    Put(present, "old\n");
    const auto error = WriteAccessFiles(dir_.string(), kNew, tools_);
    ASSERT_TRUE(error.has_value()) << missing;
    EXPECT_THAT(*error, HasSubstr(missing));
    EXPECT_EQ(Read(present), "old\n");
    EXPECT_EQ(Entries(), std::set<std::string>{present}) << missing;
  }
}

TEST_F(AccessWriter, ADirectoryInPlaceOfAFileFailsTheRun) {
  Put("authz", "old\n");
  fs::create_directory(dir_ / "passwd");
  const auto error = WriteAccessFiles(dir_.string(), kNew, tools_);
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("passwd is not a regular file"));
  EXPECT_EQ(Read("authz"), "old\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

TEST_F(AccessWriter, AFailedRunLeavesTheOldPairAndNoTemporaryFile) {
  struct Failure {
    const char* what;
    std::function<void(SvnTools&, AccessFiles&)> arrange;
    std::string reason;
  };
  const std::vector<Failure> failures = {
      {"svnauthz refuses the file", [&](SvnTools& t, AccessFiles&) { t.svnauthz = RefusingTool(); },
       "stand-in refusal"},
      {"the real svnauthz refuses an undefined group",
       [](SvnTools&, AccessFiles& f) { f.authz = "[groups]\n\n[/]\n@nobody = r\n"; }, "undefined group"},
      {"svnauthz cannot be started", [&](SvnTools& t, AccessFiles&) { t.svnauthz = (dir_ / "no-such-tool").string(); },
       "could not be started"},
  };
  for (const auto& f : failures) {
    PutOldPair();
    SvnTools tools = tools_;
    AccessFiles files = kNew;
    f.arrange(tools, files);
    const std::set<std::string> before = Entries();
    const auto error = WriteAccessFiles(dir_.string(), files, tools);
    ASSERT_TRUE(error.has_value()) << f.what;
    EXPECT_THAT(*error, HasSubstr(f.reason)) << f.what;
    EXPECT_EQ(Read("authz"), "[groups]\n\n[/]\nold = r\n") << f.what;
    EXPECT_EQ(Read("passwd"), "[users]\nold = old secret\n") << f.what;
    EXPECT_EQ(Entries(), before) << f.what;
  }
}

// The passwd is renamed into place first; when the authz cannot follow, the old passwd
// must come back, or svnserve would pair the old rules with the new accounts.
TEST_F(AccessWriter, AnAuthzThatCannotBeReplacedBringsTheOldPasswdBack) {
  PutOldPair();
  tools_.svnauthz = "/bin/true";
  Immutable immutable(dir_ / "authz");  // a rename over it fails, root's included
  if (!immutable.Ok()) GTEST_SKIP() << "cannot make a file immutable here";
  const auto error = WriteAccessFiles(dir_.string(), kNew, tools_);
  immutable.Undo();
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("authz"));
  EXPECT_EQ(Read("passwd"), "[users]\nold = old secret\n");
  EXPECT_EQ(Mode("passwd"), 0600u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

// A file size limit makes writes come up short and then fail, as a full disk does.
TEST_F(AccessWriter, AWriteThatFailsPartWayLeavesTheOldPair) {
  PutOldPair();
  AccessFiles big = kNew;
  big.authz += std::string(64 * 1024, '#') + "\n";
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto error = WriteAccessFiles(dir_.string(), big, tools_);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("cannot write"));
  EXPECT_EQ(Read("authz"), "[groups]\n\n[/]\nold = r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

TEST_F(AccessWriter, ADirectoryThatCannotBeWrittenFailsCleanly) {
  PutOldPair();
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  std::optional<Immutable> immutable;
  if (access(dir_.c_str(), W_OK) == 0) {  // root writes anyway; not into an immutable directory
    immutable.emplace(dir_);
    if (!immutable->Ok()) GTEST_SKIP() << "cannot make the directory unwritable";
  }
  const auto error = WriteAccessFiles(dir_.string(), kNew, tools_);
  if (immutable) immutable->Undo();
  ASSERT_TRUE(error.has_value());
  EXPECT_THAT(*error, HasSubstr("temporary file"));
  EXPECT_EQ(Read("passwd"), "[users]\nold = old secret\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

// Runs with different contents at once: they take turns (the stand-in check fails when
// another run's check is under way), every file a reader sees is one written whole,
// and the pair that stays is one run's pair.
TEST_F(AccessWriter, ConcurrentRunsNeverMixOrTearFiles) {
  PutOldPair();
  // Shell built-ins only, so each check is one short process: a check that finds another
  // one's mark on reading it back ran alongside it.
  const std::string mark = (tools_dir_ / "mark").string();
  tools_.svnauthz =
      Tool("one-at-a-time.sh", "echo $$ > '" + mark + "'\ni=0\nwhile [ $i -lt 300 ]; do i=$((i+1)); done\n" +
                                   "read seen < '" + mark + "'\n[ \"$seen\" = $$ ] || exit 1\n");
  constexpr int kThreads = 8, kRuns = 20;
  auto files_of = [](int thread, int run) {
    const std::string id = std::to_string(thread) + "_" + std::to_string(run);
    // Long enough that a torn write would show.
    return AccessFiles{"[groups]\n\n[/]\nu" + id + " = rw\n" + std::string(20000, '#') + id + "\n",
                       "[users]\nu" + id + " = p" + id + "\n" + std::string(20000, '#') + id + "\n"};
  };
  std::map<std::string, std::string> pairs{{Read("authz"), Read("passwd")}};
  std::set<std::string> passwd_texts{Read("passwd")};
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRuns; ++r) {
      pairs.emplace(files_of(t, r).authz, files_of(t, r).passwd);
      passwd_texts.insert(files_of(t, r).passwd);
    }
  }
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (pairs.count(Read("authz")) == 0 || passwd_texts.count(Read("passwd")) == 0) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int r = 0; r < kRuns; ++r) {
        if (WriteAccessFiles(dir_.string(), files_of(t, r), tools_)) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  const auto pair = pairs.find(Read("authz"));
  ASSERT_NE(pair, pairs.end());
  EXPECT_EQ(Read("passwd"), pair->second);
  EXPECT_EQ(Entries(), (std::set<std::string>{"authz", "passwd"}));
}

}  // namespace
