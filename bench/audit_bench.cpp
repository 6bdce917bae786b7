// Driver for bench/audit.sh: what recording a write in the audit log costs. Runs the
// administrators' writes through the services, as the handlers call them, on one database
// file (WAL, synchronous=NORMAL, as the server opens it), once without and once inside an
// audit scope (with the JSON log line written to a file), in alternating rounds of the same
// length, so both sides share the machine's moods. Not a test: it prints figures and never
// judges them.
//
//   audit_bench DIR [ROUNDS] [WRITES_PER_ROUND]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/global/log_instance.h"
#include "app/global/rotating_file_sink.h"
#include "app/global/sqlite.h"
#include "app/model/audit.h"
#include "app/model/do/audit_log.h"
#include "app/model/do/groups.h"
#include "app/model/do/project_users.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repos.h"
#include "app/model/do/roles.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"
#include "app/model/transaction.h"
#include "app/model/vo/update_user_is_info.h"
#include "app/service/repo_service.h"
#include "app/service/user_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One kind of write: `write(i)` does the i-th one.
struct Scenario {
  const char* name;
  std::function<void(int)> write;
};

void Check(const model::DbResult& result, const char* what) {
  if (!result.Ok() || result.rows <= 0) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error.value_or("no row").c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: audit_bench DIR [ROUNDS] [WRITES_PER_ROUND]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  const int per_round = argc > 3 ? std::atoi(argv[3]) : 300;
  global::SQLite().Open(dir + "/bench.db");
  global::SetLogInstance(global::Logger(std::make_shared<global::RotatingFileSink>(dir + "/audit.log"),
                                        global::LogLevel::kInfo));
  model::Migrate<model::Users>();
  model::Migrate<model::Groups>();
  model::Migrate<model::Roles>();
  model::Migrate<model::UserGroup>();
  model::Migrate<model::Repos>();
  model::Migrate<model::RepoProject>();
  model::Migrate<model::ProjectUsers>();
  model::Migrate<model::AuditLog>();

  // A few thousand accounts and a project to point at, as a working installation has.
  {
    model::WriteTransaction tx;
    for (int i = 0; i < 2000; ++i) {
      model::Users user;
      user.UserName = "user" + std::to_string(i);
      user.Password = "pw";
      model::Create(user);
    }
    model::Groups group;
    group.GroupName = "group";
    group.GroupPyName = "group";
    model::Create(group);
    model::Repos repo;
    repo.RepoName = "main";
    model::Create(repo);
    model::RepoProject project;
    project.RepoId = repo.ID;
    project.ProjName = "web";
    model::Create(project);
    tx.Commit();
  }

  const std::vector<Scenario> scenarios = {
      {"add a membership (group_add_user: one insert)",
       [](int i) {
         model::UserGroup membership;
         membership.UserId = static_cast<std::uint64_t>(1 + i % 2000);
         membership.GroupId = 1;
         Check(user_service::AddGroupUser(membership), "membership");
       }},
      {"save an account (add_user with an ID: one update)",
       [](int i) {
         model::Users user;
         user.ID = static_cast<std::uint64_t>(1 + i % 2000);
         user.UserNickName = "nick" + std::to_string(i);
         user.UserMail = "m" + std::to_string(i) + "@example.org";
         Check(user_service::SavaOrUpdateUser(user), "account");
       }},
      {"set the flags (update_user_by_id: three updates, one transaction)",
       [](int i) {
         model::UpdateUserIsInfo form;
         form.ID = static_cast<std::uint64_t>(1 + i % 2000);
         form.IsAuth = i % 2 == 0;
         form.IsAdmin = i % 3 == 0;
         Check(user_service::UpdateUserIsById(form), "flags");
       }},
      {"add a project rule (add_project_acl: checks and an insert, one transaction)",
       [](int i) {
         model::ProjectUsers rule;
         rule.ProjId = 1;
         rule.ProjPath = "/trunk/m" + std::to_string(i % 50);
         rule.UserId = static_cast<std::uint64_t>(1 + i % 2000);
         rule.AclName = "rw";
         Check(repo_service::SavaOrUpateReposProjectAcl(rule), "rule");
       }},
  };

  std::printf("%-76s %12s %12s %7s\n", "write", "plain us/op", "audited us/op", "ratio");
  int counter = 0;
  for (const Scenario& scenario : scenarios) {
    std::vector<double> plain, audited;
    // Rounds alternate, and the side that goes first alternates too.
    for (int round = 0; round < 2 * rounds; ++round) {
      const bool with_audit = (round % 2 == 0) == (round / 2 % 2 == 0);
      std::unique_ptr<model::AuditScope> scope;
      if (with_audit) scope = std::make_unique<model::AuditScope>(model::AuditActor{1, "admin", "127.0.0.1", "bench"});
      const auto started = Clock::now();
      for (int i = 0; i < per_round; ++i) scenario.write(counter++);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - started).count() / per_round;
      (with_audit ? audited : plain).push_back(us);
    }
    const double p = Median(plain), a = Median(audited);
    std::printf("%-76s %12.1f %12.1f %7.3f\n", scenario.name, p, a, a / p);
  }
  std::int64_t entries = 0;
  model::Table<model::AuditLog>().Count(entries);
  std::printf("audit entries written: %lld (median of %d rounds of %d writes each side)\n",
              static_cast<long long>(entries), rounds, per_round);
  return 0;
}
