// Driver for bench/audit.sh: what recording a write in the audit log costs. Runs the
// administrators' writes through the services, as the handlers call them, on one database
// file (WAL, synchronous=NORMAL, as the server opens it), once without and once inside an
// audit scope (with the JSON log line written to a file), in alternating rounds of the same
// length, so both sides share the machine's moods. Not a test: it prints figures and never
// judges them.
//
//   audit_bench DIR [ROUNDS] [WRITES_PER_ROUND] [ONLY: the number of one write, from 1]
//               [SIDE: "plain" or "audited" alone, to profile one side]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/api/repos_api.h"
#include "app/controller/api/users_api.h"
#include "app/global/ini.h"
#include "app/global/log_instance.h"
#include "app/global/rotating_file_sink.h"
#include "app/global/sqlite.h"
#include "app/model/audit.h"
#include "app/model/do/audit_log.h"
#include "app/model/do/ended_sessions.h"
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
#include "app/middleware/audit.h"
#include "app/middleware/user_login.h"
#include "app/service/user_service.h"
#include "app/utils/session.h"
#include "http/context.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread's CPU time (user and system), which time spent waiting for a core on the
// shared machine does not inflate.
double ThreadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One administrator's request as the writers' thread runs it: the session as the session
// layer attaches it, the route's guards, then its handler, bare or as the route table wraps
// it for the audit log.
struct Route {
  const char* path;
  std::vector<http::Step> guards;
  http::Step handler;
};

void Request(const Route& route, bool audited, const std::string& cookie, std::string body) {
  http::Request request;
  request.method = "POST";
  request.path = route.path;
  request.target = route.path;
  request.body = std::move(body);
  request.headers.emplace_back("cookie", "tarnsession=" + cookie);
  request.remote_address = "127.0.0.1";
  http::Context ctx(std::move(request));
  ctx.AttachSession(std::make_unique<utils::Session>(cookie));
  for (const auto& guard : route.guards) {
    guard(ctx);
    if (ctx.Aborted()) break;
  }
  if (!ctx.Aborted()) (audited ? middleware::Audited(route.path, route.handler) : route.handler)(ctx);
  if (ctx.Res().body.find("\"code\":200") == std::string::npos) {
    std::fprintf(stderr, "%s failed: %s\n", route.path, ctx.Res().body.c_str());
    std::exit(1);
  }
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
  const int only = argc > 4 ? std::atoi(argv[4]) : 0;
  const std::string side = argc > 5 ? argv[5] : "";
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
  model::Migrate<model::EndedSessions>();

  // A few thousand accounts and a project to point at, as a working installation has.
  {
    model::WriteTransaction tx;
    for (int i = 0; i < 2000; ++i) {
      model::Users user;
      user.UserName = "user" + std::to_string(i);
      user.Password = "pw";
      user.IsAdmin = i == 0;  // the administrator of the requests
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
         membership.UserId = static_cast<std::uint64_t>(2 + i % 1999);
         membership.GroupId = 1;
         Check(user_service::AddGroupUser(membership), "membership");
       }},
      {"save an account (add_user with an ID: one update)",
       [](int i) {
         model::Users user;
         user.ID = static_cast<std::uint64_t>(2 + i % 1999);
         user.UserNickName = "nick" + std::to_string(i);
         user.UserMail = "m" + std::to_string(i) + "@example.org";
         Check(user_service::SavaOrUpdateUser(user), "account");
       }},
      {"set the flags (update_user_by_id: three updates, one transaction)",
       [](int i) {
         model::UpdateUserIsInfo form;
         form.ID = static_cast<std::uint64_t>(2 + i % 1999);
         form.IsAuth = i % 2 == 0;
         form.IsAdmin = i % 3 == 0;
         Check(user_service::UpdateUserIsById(form), "flags");
       }},
      {"add a project rule (add_project_acl: checks and an insert, one transaction)",
       [](int i) {
         model::ProjectUsers rule;
         rule.ProjId = 1;
         rule.ProjPath = "/trunk/m" + std::to_string(i % 50);
         rule.UserId = static_cast<std::uint64_t>(2 + i % 1999);
         rule.AclName = "rw";
         Check(repo_service::SavaOrUpateReposProjectAcl(rule), "rule");
       }},
  };

  int counter = 0;
  // Rounds alternate, and the side that goes first alternates too.
  auto compare = [&](const char* name, const std::function<void(int, bool)>& write) {
    std::vector<double> plain, audited, plain_cpu, audited_cpu;
    for (int round = 0; round < 2 * rounds; ++round) {
      const bool with_audit = (round % 2 == 0) == (round / 2 % 2 == 0);
      if (!side.empty() && (side == "audited") != with_audit) continue;
      const auto started = Clock::now();
      const double cpu_started = ThreadCpuMicros();
      for (int i = 0; i < per_round; ++i) write(counter++, with_audit);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - started).count() / per_round;
      (with_audit ? audited : plain).push_back(us);
      (with_audit ? audited_cpu : plain_cpu).push_back((ThreadCpuMicros() - cpu_started) / per_round);
    }
    const double p = Median(plain), a = Median(audited), pc = Median(plain_cpu), ac = Median(audited_cpu);
    std::printf("%-62s %9.1f %9.1f %6.3f %9.1f %9.1f %6.3f\n", name, p, a, p > 0 ? a / p : 0, pc, ac,
                pc > 0 ? ac / pc : 0);
  };
  const auto heading = [](const char* what) {
    std::printf("%-62s %9s %9s %6s %9s %9s %6s\n", what, "plain", "audited", "ratio", "cpu plain", "cpu aud.",
                "ratio");
  };

  std::printf("microseconds per write, medians: elapsed, then this thread's CPU time\n");
  heading("the service call");
  for (std::size_t n = 0; n < scenarios.size(); ++n) {
    if (only != 0 && static_cast<std::size_t>(only) != n + 1) continue;
    compare(scenarios[n].name, [&](int i, bool with_audit) {
      std::unique_ptr<model::AuditScope> scope;
      if (with_audit) scope = std::make_unique<model::AuditScope>(model::AuditActor{1, "user0", "127.0.0.1", "bench"});
      scenarios[n].write(i);
    });
  }

  // The same writes as requests: a signed-in administrator's session, the route's guards and
  // its handler reading the JSON body and answering.
  global::SetINI(global::IniFile::Parse(
      "session_hash_key = " + std::string(32, 'h') + "\nsession_block_key = " + std::string(32, 'b') +
      "\nreset_password = reset\n"));
  utils::CreateSessionaStore();
  std::string cookie;
  {
    http::Context ctx(http::Request{});
    ctx.AttachSession(std::make_unique<utils::Session>());
    model::Users admin;
    model::Table<model::Users>().Where("id = 1").First(admin);
    utils::SetSessionUserInfo(ctx, admin);
    for (const auto& [name, value] : ctx.Res().headers) {
      if (name == "Set-Cookie") cookie = value.substr(value.find('=') + 1, value.find(';') - value.find('=') - 1);
    }
  }
  const http::Step admin_page = middleware::LoginCheckAdminMiddleware;
  const std::vector<http::Step> repos_guards = {middleware::LoginAuthJSONMiddleware,
                                                middleware::LoginCheckJSONAdminMiddleware};
  const Route membership{"/api/user/group_add_user", {admin_page}, users_api::AddGroupUser};
  const Route account{"/api/user/add_user", {admin_page}, users_api::AddUser};
  const Route flags{"/api/user/update_user_by_id", {admin_page}, users_api::UpdateUserById};
  const Route rule{"/api/repos/add_project_acl", repos_guards, repos_api::AddReposProjectAcl};
  const auto id = [](int i) { return std::to_string(2 + i % 1999); };  // never the administrator
  const std::vector<std::pair<const char*, std::function<void(int, bool)>>> requests = {
      {"POST group_add_user", [&](int i, bool a) {
         Request(membership, a, cookie, R"({"user_id":")" + id(i) + R"(","group_id":"1"})");
       }},
      {"POST add_user (an account saved by ID)", [&](int i, bool a) {
         Request(account, a, cookie, R"({"ID":)" + id(i) + R"(,"user_nick_name":"nick)" + std::to_string(i) +
                                         R"(","user_mail":"m)" + std::to_string(i) + R"(@example.org"})");
       }},
      {"POST update_user_by_id (the three flags)", [&](int i, bool a) {
         Request(flags, a, cookie, R"({"id":")" + id(i) + R"(","is_admin":"false","is_auth":")" +
                                       (i % 2 == 0 ? "true" : "false") + R"(","is_delete":"false"})");
       }},
      {"POST add_project_acl", [&](int i, bool a) {
         Request(rule, a, cookie, R"({"proj_id":"1","proj_path":"/trunk/m)" + std::to_string(i % 50) +
                                      R"(","user_id":")" + id(i) + R"(","role_id":"","acl_name":"rw"})");
       }},
  };
  heading("the request (session, guards, handler)");
  for (std::size_t n = 0; n < requests.size(); ++n) {
    if (only != 0 && static_cast<std::size_t>(only) != n + 1) continue;
    compare(requests[n].first, requests[n].second);
  }
  std::int64_t entries = 0;
  model::Table<model::AuditLog>().Count(entries);
  std::printf("audit entries written: %lld (median of %d rounds of %d writes each side)\n",
              static_cast<long long>(entries), rounds, per_round);
  return 0;
}
