// Effective access against Subversion's own answer: random rule sets in a real database,
// the authz a sync would write for them, and `svnauthz accessof` asked about every row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/initialize/database.h"
#include "app/model/do/groups.h"
#include "app/model/do/project_users.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "app/service/access_files.h"
#include "app/service/effective_access.h"
#include "base/subprocess.h"
#include "temp_database.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRoot = 1, kOtherRoot = 2;
const char* const kPaths[] = {"/", "/a", "/a/", "/a/b", "/a/b/c", "/b", "/a/c", "/b/a"};
const char* const kAccess[] = {"", "r", "rw"};

// A number from the environment (to repeat a failure or run longer), else `fallback`.
unsigned long FromEnvironment(const char* name, unsigned long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::stoul(text) : fallback;
}

/// A database filled with random rules: five accounts (and a deleted one), three groups,
/// three roles with assignments to accounts, groups or both, projects in two roots, rules on
/// the roots and on nested paths, some rows of every kind deleted.
class RandomRules : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ScopedConfig ini("");
    std::ostringstream out;
    initialize::InitDatabaseTable(out);
    authz_ = db_.Dir() / "authz";
  }

  void Fill(std::mt19937& random) {
    for (const char* table : {"users", "\"groups\"", "user_groups", "role_group_users", "repo_projects",
                              "repo_users", "project_users"}) {
      ASSERT_TRUE(model::Exec(std::string("DELETE FROM ") + table, {}).Ok());
    }
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
    users_.clear();
    for (int i = 0; i < 6; ++i) {
      model::Users user;
      user.UserName = "u" + std::to_string(i);
      user.Password = "pw";
      const std::uint64_t id = Add(user, i == 5);  // u5 is a deleted account
      if (i < 5) users_.emplace_back(user.UserName, id);
    }
    std::vector<std::uint64_t> user_ids{0}, group_ids{0};
    for (const auto& [name, id] : users_) user_ids.push_back(id);
    user_ids.push_back(6);  // the deleted account
    for (int g = 0; g < 3; ++g) {
      model::Groups group;
      group.GroupPyName = group.GroupName = "g" + std::to_string(g);
      group_ids.push_back(Add(group, false));
    }
    for (std::size_t u = 1; u < user_ids.size(); ++u) {
      for (std::size_t g = 1; g < group_ids.size(); ++g) {
        if (chance(30)) Add(model::UserGroup{{}, user_ids[u], group_ids[g]}, chance(10));
      }
    }
    const std::vector<std::uint64_t> roles{1, 2, 3};
    for (int a = static_cast<int>(random() % 7); a > 0; --a) {
      const std::uint64_t user = chance(60) ? pick(user_ids) : 0, group = chance(50) ? pick(group_ids) : 0;
      Add(model::RoleGroupUser{{}, pick(roles), user, group}, chance(10));
    }
    std::vector<std::pair<std::uint64_t, std::string>> projects;
    for (const auto& [root, name] : {std::pair{kRoot, "p0"}, {kRoot, "p1"}, {kRoot, "gone"}, {kOtherRoot, "p0"}}) {
      model::RepoProject project;
      project.RepoId = root;
      project.ProjName = name;
      projects.emplace_back(Add(project, std::string(name) == "gone"), name);
    }
    auto owner = [&](model::RepoUsers& rule) {
      rule.UserId = chance(60) ? pick(user_ids) : 0;
      rule.RoleId = rule.UserId == 0 || chance(25) ? pick(roles) : 0;
      rule.AclName = pick(kAccess);
    };
    for (int r = static_cast<int>(random() % 4); r > 0; --r) {
      model::RepoUsers rule;
      rule.RepoId = chance(80) ? kRoot : kOtherRoot;
      owner(rule);
      Add(rule, chance(10));
    }
    for (int r = static_cast<int>(random() % 10); r > 0; --r) {
      model::RepoUsers owned;
      owner(owned);
      model::ProjectUsers rule;
      rule.ProjId = pick(projects).first;
      const std::string path = pick(kPaths);
      rule.ProjPath = path == "/a/" ? "/a" : path;
      rule.UserId = owned.UserId;
      rule.RoleId = owned.RoleId;
      rule.AclName = owned.AclName;
      const std::uint64_t id = Add(rule, chance(10));
      // Saves store paths canonical; rows from before that rule may still hold "/a/".
      if (path != rule.ProjPath) {
        ASSERT_TRUE(model::Exec("UPDATE project_users SET proj_path = ? WHERE id = ?", {path, id}).Ok());
      }
    }
  }

  template <class R>
  std::uint64_t Add(R record, bool deleted) {
    EXPECT_TRUE(model::Create(record).Ok());
    if (deleted) model::DeleteByID<R>(record.ID);
    return record.ID;
  }

  // The authz a sync of the root would write now, in a file for svnauthz.
  std::string WriteAuthz() {
    auto [snapshot, read] = repo_service::ReadAclSnapshot(kRoot);
    EXPECT_TRUE(read.Ok());
    auto [files, refused] = repo_service::RenderAccessFiles(snapshot);
    EXPECT_TRUE(files.has_value()) << refused;
    std::ofstream(authz_, std::ios::binary) << (files ? files->authz : "");
    return files ? files->authz : "";
  }

  std::string Svnauthz(const std::string& user, const std::string& repo, const std::string& path) {
    const auto run = base::RunProcess("svnauthz", {"accessof", "--username", user, "--repository", repo, "--path",
                                                   path, authz_.string()});
    if (!run.Succeeded()) return "failed: " + run.error_output;
    const std::string answer = run.output.substr(0, run.output.find('\n'));
    return answer == "no" ? "" : answer;
  }

  testing_support::TempDatabase db_;
  fs::path authz_;
  std::vector<std::pair<std::string, std::uint64_t>> users_;
};

/// An authz text taken apart by plain reading: the paths each project's headers name, and
/// the lines under each header.
struct AuthzText {
  std::map<std::string, std::set<std::string>> paths;
  std::map<std::string, std::set<std::string>> lines;

  explicit AuthzText(const std::string& authz) {
    std::istringstream in(authz);
    std::string header;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with('[')) {
        header = line;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) paths[line.substr(1, colon - 1)].insert(line.substr(colon + 1, line.size() - colon - 2));
      } else if (!line.empty()) {
        lines[header].insert(line);
      }
    }
  }
  // Whether "[header] line" is a line of the text under that header.
  bool Holds(const std::string& because) const {
    const std::size_t end = because.find("] ");
    if (end == std::string::npos) return false;
    const auto found = lines.find(because.substr(0, end + 1));
    return found != lines.end() && found->second.contains(because.substr(end + 2));
  }
};

// The deepest path of project p0 among `rows` that is `path` or above it.
std::string DeepestListed(const std::map<std::pair<std::string, std::string>, std::string>& rows,
                          const std::string& path) {
  std::string best = "/";
  for (const auto& [key, access] : rows) {
    const std::string& listed = key.second;
    if (key.first == "p0" && path.starts_with(listed) && (path.size() == listed.size() || path[listed.size()] == '/') &&
        listed.size() > best.size()) {
      best = listed;
    }
  }
  return best;
}

TEST_F(RandomRules, EveryRowAgreesWithSvnauthzAndTheReverseQuestionAgreesWithTheRows) {
  const unsigned long seed = FromEnvironment("TARN_TEST_SEED", std::random_device{}());
  const unsigned long cases = FromEnvironment("TARN_TEST_CASES", 300);
  std::size_t rows_checked = 0;
  for (unsigned long c = 0; c < cases; ++c) {
    SCOPED_TRACE("TARN_TEST_SEED=" + std::to_string(seed) + ", case " + std::to_string(c) +
                 " (each case is its own seed: seed + case)");
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed + c));
    ASSERT_NO_FATAL_FAILURE(Fill(random));
    const std::string authz = WriteAuthz();
    const AuthzText text(authz);
    auto sections = text.paths;

    // Every account's rows, each checked against svnauthz for one account per case (the
    // tool is slow to start); the reverse question is checked against all of them.
    std::map<std::string, std::map<std::pair<std::string, std::string>, std::string>> granted;
    const std::string checked = users_[random() % users_.size()].first;
    for (const auto& [user, id] : users_) {
      auto [rows, failure] = repo_service::EffectiveAccess(kRoot, user);
      ASSERT_TRUE(rows.has_value()) << failure.reason;
      std::map<std::string, std::set<std::string>> listed;
      for (const auto& row : *rows) {
        listed[row.project].insert(row.path);
        granted[user][{row.project, row.path}] = row.access.access;
        // Access is only ever granted by a line, and every line named is one of the file.
        if (!row.access.access.empty()) {
          ASSERT_FALSE(row.access.because.empty()) << row.project << ":" << row.path;
        }
        for (const std::string& line : row.access.because) ASSERT_TRUE(text.Holds(line)) << line << "\nauthz:\n" << authz;
        if (user == checked) {
          ASSERT_EQ(row.access.access, Svnauthz(user, row.project, row.path))
              << user << " at " << row.project << ":" << row.path << "\nauthz:\n" << authz;
          ++rows_checked;
        }
      }
      for (const char* project : {"p0", "p1"}) {
        sections[project].insert("/");
        ASSERT_EQ(listed[project], sections[project]) << "paths of " << project << "\nauthz:\n" << authz;
      }
      ASSERT_EQ(listed.size(), 2u) << "only the root's live projects";
    }

    model::RepoProject p0;
    ASSERT_TRUE(model::Table<model::RepoProject>().Where("repo_id = ? AND proj_name = 'p0'", kRoot).First(p0).Ok());
    // A path of a section, or one below them all that no section names.
    std::vector<std::string> candidates(sections["p0"].begin(), sections["p0"].end());
    candidates.push_back("/a/b/c/deeper/");
    const std::string path = candidates[random() % candidates.size()];
    auto [who, failure] = repo_service::AccountsWithAccess(p0, path);
    ASSERT_TRUE(who.has_value()) << failure.reason;
    std::map<std::string, std::string> reverse, forward;
    for (const auto& account : who->accounts) reverse[account.user_name] = account.access.access;
    const std::string canonical = path == "/a/b/c/deeper/" ? "/a/b/c/deeper" : path;
    ASSERT_EQ(who->path, canonical);
    for (const auto& [user, rows] : granted) {
      const auto row = rows.find({"p0", canonical});
      // A path without a row of its own inherits from the nearest one above it.
      const std::string access = row != rows.end() ? row->second : rows.at({"p0", DeepestListed(rows, canonical)});
      if (!access.empty()) forward[user] = access;
    }
    ASSERT_EQ(reverse, forward) << "who may read or write p0:" << path << "\nauthz:\n" << authz;
  }
  RecordProperty("rows_checked_against_svnauthz", static_cast<int>(rows_checked));
}

}  // namespace
