#pragma once
#include "app/service/svn_tools.h"
#include "http/context.h"

// JSON handlers of repository roots, projects, access rules and the access files. Each
// reads its query or JSON body, calls repo_service and answers through the envelope
// functions; those that run Subversion tools take the tools' settings. Stateless; safe from
// any thread.
namespace repos_api {

// Roots and discovery (administrators).
void AddRepos(http::Context& ctx);
void ListAllRepos(http::Context& ctx);
void SyncLocalRepos(http::Context& ctx);

// Projects: the list for every signed-in user, creation for administrators.
void ListAllReposProject(http::Context& ctx);
void AddReposProject(http::Context& ctx, const repo_service::SvnTools& tools);

// Access rules (administrators).
void AddReposAcl(http::Context& ctx);
void AddReposProjectAcl(http::Context& ctx);
void ListAllReposAcl(http::Context& ctx);
void ListAllReposProjectAcl(http::Context& ctx);
void DelRepoAcl(http::Context& ctx);
void DelRepoProjectAcl(http::Context& ctx);

// A project's tree through svn, as the signed-in user: the top level of project "id", and
// one level below an address.
void ListRootRepos(http::Context& ctx, const repo_service::SvnTools& tools);
void ListRootReposChild(http::Context& ctx, const repo_service::SvnTools& tools);

// The access files of a root (administrators): writing them; what writing them would
// change (root "id", nothing written); the history of the writes of root "id", paged; one
// write (history entry "id") with the diff to the one before.
void SyncRepoAcl2Local(http::Context& ctx, const repo_service::SvnTools& tools);
void PreviewRepoAcl(http::Context& ctx, const repo_service::SvnTools& tools);
void ListAclHistory(http::Context& ctx);
void FindAclHistoryEntry(http::Context& ctx);
/// Whether each root's files are in step with the rules, waiting for a sync, or changed by
/// hand since the last one.
void ListAclDrift(http::Context& ctx);

// Access as svnserve would grant it after a sync now (administrators): what account
// "user_id" may do at each project path of root "id"; who may read or write "path" of
// project "id".
void EffectiveAccess(http::Context& ctx);
void PathAccess(http::Context& ctx);

}  // namespace repos_api
