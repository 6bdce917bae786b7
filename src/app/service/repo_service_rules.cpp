// Access rules on whole roots and on paths inside projects.
#include "app/model/do/roles.h"
#include "app/model/do/users.h"
#include "app/model/svn_names.h"
#include "app/model/transaction.h"
#include "app/service/repo_service.h"
#include "app/service/saved_fields.h"

namespace repo_service {
namespace {

// Whether `id` names a live row of R. Zero names none.
template <model::TableRecord R>
bool IsLive(std::uint64_t id) {
  if (id == 0) return false;
  R record;
  return model::Table<R>().Where("id = ?", id).First(record).Ok();
}

// Saves a rule of either kind: `Owner` is the record the rule covers (a root or a project),
// `owner_id` the rule's field naming it. Inserted rules must name a live owner; any user or
// role they name must be live too, so that a rule never points at nothing. The checks and
// the write are one transaction.
template <class Rule, class Owner>
model::DbResult SaveRule(Rule rule, std::uint64_t Rule::*owner_id) {
  rule = user_service::SavedFields(std::move(rule));
  model::WriteTransaction transaction;
  if (!transaction.Ok()) return model::DbResult{0, transaction.Error()};
  const bool names_owner = rule.*owner_id != 0 || rule.ID == 0;
  if (names_owner && !IsLive<Owner>(rule.*owner_id)) return model::DbResult{0, "the rule's root or project does not exist"};
  if (rule.UserId != 0 && !IsLive<model::Users>(rule.UserId)) return model::DbResult{0, "the rule's user does not exist"};
  if (rule.RoleId != 0 && !IsLive<model::Roles>(rule.RoleId)) return model::DbResult{0, "the rule's role does not exist"};
  model::DbResult saved = rule.ID == 0 ? model::Create(rule) : model::UpdateRecord(rule);
  if (!saved.Ok() || saved.rows == 0) return saved;
  model::DbResult committed = transaction.Commit();
  return committed.Ok() ? saved : committed;
}

// The live rules of one root or project with the names of their user and role, newest first.
template <class Rule>
std::pair<std::vector<AclRow<Rule>>, model::DbResult> ListRules(std::string_view owner_column, std::int64_t owner_id) {
  const std::string table = model::QuoteIdentifier(Rule::kTableName);
  const std::string sql = "SELECT " + table + ".*, users.user_name AS user_name, roles.role_name AS role_name FROM " +
                          table + " LEFT JOIN users ON users.id = " + table + ".user_id LEFT JOIN roles ON roles.id = " +
                          table + ".role_id WHERE " + table + "." + model::QuoteIdentifier(owner_column) +
                          " = ? AND " + table + ".deleted_at IS NULL ORDER BY " + table + ".id DESC";
  std::vector<AclRow<Rule>> rows;
  auto name = [](const model::Row& row, std::string_view column) -> std::optional<std::string> {
    const model::SqlValue* value = row.Get(column);
    if (value == nullptr || value->Text() == nullptr) return std::nullopt;
    return *value->Text();
  };
  model::DbResult result = model::Execute(sql, std::vector<model::SqlValue>{model::SqlValue(owner_id)},
                                          [&](const model::Row& row) -> std::optional<std::string> {
                                            AclRow<Rule> entry;
                                            auto error = model::ReadRow(row, entry.rule);
                                            entry.user_name = name(row, "user_name");
                                            entry.role_name = name(row, "role_name");
                                            rows.push_back(std::move(entry));
                                            return error;
                                          });
  return {std::move(rows), std::move(result)};
}

}  // namespace

model::DbResult SavaOrUpateReposAcl(const model::RepoUsers& rule) {
  return SaveRule<model::RepoUsers, model::Repos>(rule, &model::RepoUsers::RepoId);
}

model::DbResult SavaOrUpateReposProjectAcl(const model::ProjectUsers& rule) {
  model::ProjectUsers canonical = rule;
  // svnserve refuses the whole authz file over a header such as [web:/trunk/], and two
  // spellings of one path would make two sections: keep one spelling.
  if (!rule.ProjPath.empty() || rule.ID == 0) {
    auto path = svn_names::CanonicalProjectPath(rule.ProjPath);
    if (!path) return model::DbResult{0, "project path not allowed"};
    canonical.ProjPath = std::move(*path);
  }
  return SaveRule<model::ProjectUsers, model::RepoProject>(std::move(canonical), &model::ProjectUsers::ProjId);
}

std::pair<std::vector<AclRow<model::RepoUsers>>, model::DbResult> ListAllReposAclByProjID(std::int64_t repo_id) {
  return ListRules<model::RepoUsers>("repo_id", repo_id);
}

std::pair<std::vector<AclRow<model::ProjectUsers>>, model::DbResult> ListAllReposProjectAclByProjID(
    std::int64_t proj_id) {
  return ListRules<model::ProjectUsers>("proj_id", proj_id);
}

model::DbResult DelRepoAclByID(std::int64_t id) { return model::DeleteByID<model::RepoUsers>(id); }

model::DbResult DelRepoProjectAclByID(std::int64_t id) { return model::DeleteByID<model::ProjectUsers>(id); }

}  // namespace repo_service
