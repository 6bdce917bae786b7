#pragma once
#include "app/service/svn_tools.h"
#include "http/context.h"

// Page handlers of the repository pages: the project list every signed-in user sees, and
// the administrator's root list, root import, new project form and the access rule pages
// of roots and projects. Each renders one template with status 200; a page whose query
// parameters are missing renders the not-found page "error_not_fund_html" instead, so its
// script never calls an operation with them. Text parameters reach the page unchanged (the
// template escapes them). The guards in front of them are set by the route table.
// Stateless; safe from any thread.
namespace repos_view {

/// The projects of a root chosen from every live root; the administrator's buttons only
/// for administrators. A failed read of the roots leaves the choice empty.
void ReposProjectList(http::Context& ctx);

/// The list of roots.
void ReposList(http::Context& ctx);
/// The form that registers a root.
void ImportRepo(http::Context& ctx);
/// The new project form for root "repo_id"; not found when it is absent or "-1" (an empty
/// value passes: the form opens and the operation refuses it).
void ReposNewProject(http::Context& ctx);

/// The access rules of root "id"; not found when "id" is absent or "-1".
void ReposAcl(http::Context& ctx);
/// The new rule form of root "id", offering every live user and role; "id" as for ReposAcl.
void ReposNewAcl(http::Context& ctx);
/// The access rules of project "id" of root "repo_id"; not found when either is absent
/// or "-1".
void ReposProjectUserRole(http::Context& ctx);
/// The new rule form of project "id", offering every live user and role; not found when
/// "id" is absent or "-1".
void ReposProjectNewRole(http::Context& ctx);

/// The sync history of root "id"; not found when "id" is absent or "-1".
void ReposAclHistory(http::Context& ctx);
/// Effective access in root "id", per account (offering every live account) and per
/// project path; "id" as for ReposAclHistory.
void ReposEffectiveAccess(http::Context& ctx);

/// The tree of project "id" (text, passed on unchanged); not found when it is absent or "-1".
void ReposLookProject(http::Context& ctx);
/// The content of the file at address "id", read through svn as the signed-in user (its
/// first 10,000 lines, or the failure text); not found when "id" is absent or empty.
void ReposLookFileContent(http::Context& ctx, const repo_service::SvnTools& tools);
/// The file at address "id" compared between revisions "cv" and "tv" through svn as the
/// signed-in user; not found unless "id" is given and both revisions are whole numbers
/// above 0.
void ReposLookFileVersionDiff(http::Context& ctx, const repo_service::SvnTools& tools);

}  // namespace repos_view
