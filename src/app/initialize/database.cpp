#include "app/initialize/database.h"

#include <SQLiteCpp/Exception.h>

#include <cstdio>
#include <iostream>
#include <vector>

#include "app/global/ini.h"
#include "app/global/sqlite.h"
#include "app/initialize/startup_error.h"
#include "app/model/do/audit_log.h"
#include "app/model/do/ended_sessions.h"
#include "app/model/do/groups.h"
#include "app/model/do/project_users.h"
#include "app/model/do/repo_acl_sync.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/repos.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/roles.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/record_layer.h"

namespace initialize {
namespace {

void CreateTables() {
  // Failures are already in the SQL log; the server starts anyway and they show up as
  // failing requests.
  model::Migrate<model::Users>();
  model::Migrate<model::Groups>();
  model::Migrate<model::Roles>();
  model::Migrate<model::UserGroup>();
  model::Migrate<model::RoleGroupUser>();
  model::Migrate<model::Repos>();
  model::Migrate<model::RepoProject>();
  model::Migrate<model::ProjectUsers>();
  model::Migrate<model::RepoUsers>();
  model::Migrate<model::EndedSessions>();
  model::Migrate<model::RepoAclSync>();
  model::Migrate<model::AuditLog>();
}

void SeedAdministrator(const global::IniSection& admin, std::ostream& out) {
  model::Users account;
  account.UserName = admin.Key("username");
  account.Password = admin.Key("password");
  account.IsAuth = true;
  account.IsAdmin = true;
  // An empty name would match no one by name but must never become an account.
  if (account.UserName.empty()) return;

  model::Users existing;
  const model::DbResult found =
      model::Table<model::Users>().Where("user_name = ?", account.UserName).First(existing);
  // A name or password that the access files cannot hold is refused by the record; say so,
  // or the operator is left wondering why the administrator cannot sign in.
  auto refused = [](const model::DbResult& result) {
    if (result.error) std::cerr << "管理员账号未能保存：" << *result.error << std::endl;
  };
  if (found.NotFound()) {
    const model::DbResult created = model::Create(account);
    if (created.rows > 0) out << "管理员账号建立成功！" << '\n';
    refused(created);
    return;
  }
  if (!found.Ok()) return;
  const model::DbResult updated = model::Table<model::Users>().Where("id = ?", existing.ID).Updates(account);
  if (updated.rows > 0) out << "管理员账号信息更新成功！" << '\n';
  refused(updated);
}

}  // namespace

std::string SqliteDbname() {
  const global::IniSection* section = global::INI().FirstSection("sqlite");
  if (section == nullptr) throw StartupError("sqlite配置错误，没有找到对应的配置！");
  return section->Key("dbname");
}

void initDatabase() { OpenDatabase(SqliteDbname()); }

void OpenDatabase(const std::string& dbname) {
  std::vector<global::TightenedFile> tightened;
  try {
    tightened = global::SQLite().Open(dbname);
  } catch (const SQLite::Exception& e) {
    throw StartupError(std::string("连接数据库失败，请配置数据库后再试！(") + e.what() + ")");
  }
  // The operator should know that a file an earlier version wrote was readable by others.
  for (const auto& file : tightened) {
    std::printf("数据库文件 %s 的权限已由 %04o 收紧为 %04o（其中有密码，只许属主读写）\n", file.path.c_str(), file.old_mode,
                file.old_mode & ~077u);
  }
  std::fflush(stdout);
}

void InitDatabaseTable(std::ostream& out) {
  CreateTables();
  const global::IniSection* admin = global::INI().FirstSection("admin");
  if (admin != nullptr) SeedAdministrator(*admin, out);
  out.flush();
}

void InitDatabaseTable() { InitDatabaseTable(std::cout); }

}  // namespace initialize
