// Browsing a project's tree through svn, as the signed-in user.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "app/controller/api/repos_api.h"
#include "app/controller/request_params.h"
#include "app/controller/view/page_render.h"
#include "app/service/repo_service.h"
#include "app/utils/res.h"
#include "app/utils/session.h"

namespace repos_api {
namespace {

// The one text answered when listing the tree fails, whatever the cause, for both the root and
// child listings below.
constexpr std::string_view kNoAccess = "你没有权限访问或没有数据了";

// The tree's nodes; the tree reads an empty level as null, the end of its branch.
boost::json::value NodesJson(const std::vector<repo_service::TreeNode>& nodes) {
  if (nodes.empty()) return nullptr;
  boost::json::array rows;
  rows.reserve(nodes.size());
  for (const auto& node : nodes) {
    boost::json::object row;
    row["version"] = node.version;
    row["update_user_name"] = node.update_user_name;
    row["utime"] = node.utime;
    row["name"] = node.name;
    row["id"] = node.id;
    row["pid"] = node.pid;
    // A node that is not a parent gets no "isParent" key at all, rather than false.
    if (node.is_parent) row["isParent"] = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

void ListRootRepos(http::Context& ctx, const repo_service::SvnTools& tools) {
  auto id = controller::ReadIdQuery(ctx);
  // Without a usable "id" this answers the not-found page, not a JSON error; a non-numeric id
  // reads as 0 and goes on to the lookup.
  if (!id) return page_render::RenderNotFound(ctx);
  auto [project, found] = repo_service::FinfRepoProjectByByID(*id);
  if (!found.Ok()) return page_render::RenderNotFound(ctx);
  const model::Users user = utils::GetSessionUserInfo(ctx);
  // svn is run with the session user's own name and password, so whatever svn refuses that account
  // comes back as a failure.
  auto [nodes, failure] = repo_service::ListReposProjectDIR(project.ProjSvnAddr, user.UserName, user.Password, tools);
  if (failure) return utils::RError(ctx, kNoAccess);
  // The root level is answered as a page with count 0; child levels below use the plain envelope.
  utils::RPageSuccess(ctx, 0, NodesJson(nodes));
}

void ListRootReposChild(http::Context& ctx, const repo_service::SvnTools& tools) {
  auto body = controller::ReadJsonBody(ctx);
  // Only the key's presence is checked; StringMember reads a non-string "svn_addr" as an empty
  // address.
  if (!body || !body->is_object() || !body->as_object().contains("svn_addr")) {
    return utils::RError(ctx, "获取数据错误");
  }
  const std::string address = controller::StringMember(*body, "svn_addr");
  const model::Users user = utils::GetSessionUserInfo(ctx);
  auto [nodes, failure] = repo_service::ListReposProjectDIR(address, user.UserName, user.Password, tools);
  if (failure) return utils::RError(ctx, kNoAccess);
  utils::RSuccess(ctx, NodesJson(nodes));
}

}  // namespace repos_api
