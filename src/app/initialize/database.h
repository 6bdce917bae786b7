#pragma once
#include <iosfwd>
#include <string>

namespace initialize {

/// The `dbname` of the first [sqlite] section (raw text). Throws StartupError
/// "sqlite配置错误，没有找到对应的配置！" without such a section. Start-up thread only.
std::string SqliteDbname();

/// Opens the database named by `dbname` of the first [sqlite] section (raw text, relative
/// to the working directory) and makes it global::SQLite(). Throws StartupError
/// "sqlite配置错误，没有找到对应的配置！" without such a section, and
/// "连接数据库失败，请配置数据库后再试！(<engine error>)" when opening or the first statement
/// fails. Start-up thread only.
void initDatabase();

/// The opening step itself, for a name already chosen; throws StartupError as above. Says on
/// standard output which files of the database it made private (a database that an earlier
/// version left readable by others; see global::SqliteHandle::Open).
void OpenDatabase(const std::string& dbname);

/// Creates or upgrades the nine tables and the tables of ended sessions, sync history and the
/// audit log (failures show only in the SQL log; start-up goes on), then seeds the administrator account of the first [admin]
/// section: created ("管理员账号建立成功！") when no live account has its user name, otherwise updated by
/// ID with the configured name, password (unless empty) and both flags set
/// ("管理员账号信息更新成功！"). No [admin] section or an empty username: no seeding.
/// Messages go to `out`. Needs the database open; start-up thread only.
void InitDatabaseTable(std::ostream& out);
/// The same, with messages on standard output.
void InitDatabaseTable();

}  // namespace initialize
