/*
 * Assembles the project list page at compile time with Joined, from the shared page start, head
 * and end around this file's title and body. The body is a template: the "repos" section fills the
 * root selector, and the "isAdmin" section sets a script flag that adds the new and sync buttons
 * and each row's rule button. In the browser, choosing a root stores its ID in
 * current_select_root_repo and calls load, which fetches that root's projects. The new-project
 * dialog reloads the list when it closes, and a successful sync reloads it too.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_project_list_parts {
// The page's own title text, which Joined places between kReposPageStart and kReposPageHead.
inline constexpr std::string_view kTitle = "项目列表";
// load clears the table without a request while no root is chosen. It keeps the chosen root in a
// local so that an answer can be matched to its request: choose root 3, then root 5 before the
// answer for 3 arrives, and that answer fails the check "3" !== "5" and is dropped. The syncing
// flag allows only one sync post at a time. done clears it on success and is also passed to Ajax
// as the third argument. The sync post sends the root as a number, while the list request sends it
// as text. The toolbar handler returns early when isAdmin is false, and the rule dialog opens only
// when isAdmin is true. The rule dialog passes both the project ID and the chosen root.
inline constexpr std::string_view kBody = R"TARN(<div class="page-bar">
  <div class="layui-form" lay-filter="root-form">
    <div class="layui-inline">ROOT仓库</div>
    <div class="layui-inline" style="width:300px">
      <select name="root" lay-filter="root-select" lay-search="cs">
        <option value="">请选择一个ROOT仓库</option>
{{#repos}}
        <option value="{{ID}}">{{RepoName}}</option>
{{/repos}}
      </select>
    </div>
    <div class="layui-inline"><input type="text" id="project-search" class="layui-input page-search" placeholder="搜索项目" autocomplete="off"></div>
  </div>
</div>
<div class="page-table"><table id="project-table" lay-filter="project-table"></table></div>
<script>
var isAdmin = false;
{{#isAdmin}}
isAdmin = true;
{{/isAdmin}}
layui.use(["table", "form", "layer", "util"], function () {
  var table = layui.table;
  var form = layui.form;
  var layer = layui.layer;
  var util = layui.util;
  // The root chosen above, as its option's value ("" while none is chosen).
  var current_select_root_repo = "";
  var syncing = false;
  var projects = ListTable({
    id: "project-table",
    search: "#project-search",
    toolbar: isAdmin ? '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="new">新建项目</button>' +
      '<button type="button" class="layui-btn layui-btn-sm layui-btn-normal" lay-event="sync">立即同步本地项目</button></div>' : false,
    cols: [
      {field: "ID", title: "ID", width: 80},
      {field: "proj_name", title: "项目名称", minWidth: 200},
      {field: "proj_svn_addr", title: "项目地址", minWidth: 360},
      {title: "操作", width: 155, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="look">查看文件</a>' +
        (isAdmin ? '<a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="acl">权限管理</a>' : '') + '</div>'}
    ]
  });
  var load = function () {
    var root = current_select_root_repo;
    if (root === "") {
      projects.set([]);
      return;
    }
    Ajax({_url: "/api/repos/list_all_repo_project", _method: "get", id: root}, function (res) {
      if (root !== current_select_root_repo) {
        return;  // the answer for a root chosen before the one now shown
      }
      if (res.code !== 200) {
        ShowText(res.msg);
        return;
      }
      projects.set(res.data);
    });
  };
  form.on("select(root-select)", function (data) {
    current_select_root_repo = data.value;
    load();
  });
  table.on("toolbar(project-table)", function (obj) {
    if (!isAdmin) {
      return;
    }
    if (obj.event === "new") {
      layer.open({type: 2, title: "新建项目", area: ["60%", "60%"], content: "/repos/repos_new_project?repo_id=" + current_select_root_repo, end: load});
    } else if (obj.event === "sync") {
      if (current_select_root_repo === "") {
        ShowText("请先选择一个仓库");
        return;
      }
      if (syncing) {
        return;
      }
      syncing = true;
      var done = function () {
        syncing = false;
      };
      Ajax({_url: "/api/repos/sync_local_repos", _method: "post", id: Number(current_select_root_repo)}, function (res) {
        done();
        if (res.code !== 200) {
          ShowText(res.msg);
          return;
        }
        ShowText(res.data);
        load();
      }, done);
    }
  });
  table.on("tool(project-table)", function (obj) {
    var data = obj.data;
    if (obj.event === "look") {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN查看项目内容- id:${data.ID} - name: ${util.escape(data.proj_name)}LINE_SPLIT_XX_TARN,
        area: ["98%", "95%"],
        content: LINE_SPLIT_XX_TARN/repos/look_repo_project?id=${data.ID}LINE_SPLIT_XX_TARN
      });
    } else if (obj.event === "acl" && isAdmin) {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN权限管理- id:${data.ID} - name: ${util.escape(data.proj_name)}LINE_SPLIT_XX_TARN,
        area: ["98%", "95%"],
        content: LINE_SPLIT_XX_TARN/repos/repos_project_acl?id=${data.ID}&repo_id=${current_select_root_repo}LINE_SPLIT_XX_TARN
      });
    }
  });
});
</script>
)TARN";
}  // namespace repos_project_list_parts

/// Projects of a chosen root, for every signed-in user. Keys: "isAdmin" (section: the
/// toolbar and the rule button of each row); "repos" (list: ID, RepoName), the roots
/// offered. The projects themselves are read by the page.
inline constexpr std::string_view repos_project_list_html =
    Joined<kReposPageStart, repos_project_list_parts::kTitle, kReposPageHead, repos_project_list_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
