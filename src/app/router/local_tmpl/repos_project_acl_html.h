#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_project_acl_parts {
inline constexpr std::string_view kTitle = "项目权限";
inline constexpr std::string_view kBody = R"TARN(<div class="page-bar">
  <div class="layui-inline"><input type="text" id="rule-search" class="layui-input page-search" placeholder="搜索权限" autocomplete="off"></div>
</div>
<div class="page-table"><table id="rule-table" lay-filter="rule-table"></table></div>
<script>
var pageId = "{{id}}";
var pageRepoId = "{{repo_id}}";
layui.use(["table", "layer", "util"], function () {
  RulesPage({
    list: "/api/repos/list_all_repo_project_acl",
    id: pageId,
    cols: [
      {field: "id", title: "ID", width: 80},
      {field: "proj_path", title: "路径", minWidth: 200},
      {field: "role_name", title: "角色", minWidth: 160},
      {field: "user_name", title: "用户", minWidth: 160},
      {field: "acl_name", title: "权限", minWidth: 80}
    ],
    add: "/repos/repos_new_project_acl",
    syncId: pageRepoId,
    remove: "/api/repos/del_repo_project_acl"
  });
});
</script>
)TARN";
}  // namespace repos_project_acl_parts

/// The access rules on the paths of project "id"; "repo_id" is its root, whose access
/// files the page writes (a dialog of the project list). Keys: "id", "repo_id" (the query
/// texts, unchanged).
inline constexpr std::string_view repos_project_acl_html =
    Joined<kReposPageStart, repos_project_acl_parts::kTitle, kReposPageHead, kReposAccessScript, kReposRulesScript,
           repos_project_acl_parts::kBody, kReposPageEnd>;

}  // namespace router::local_tmpl
