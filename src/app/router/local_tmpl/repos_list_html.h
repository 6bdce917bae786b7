/*
 * Builds the administrator's list of roots from the shared parts plus kReposAccessScript, which
 * supplies EscapeText for the state column. The script loads every root from
 * /api/repos/list_all_repos into a ListTable, marking each row as loading. It then asks
 * /api/repos/acl_drift for the state of each root's access files, merges the states by ID and sets
 * the list again. The toolbar opens the import dialog. Each row opens its rules, effective access
 * or sync history in a dialog, with the root's ID in the query. Closing the import or rules dialog
 * reloads the list.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_list_parts {
// Title text that Joined places inside the head's title element.
inline constexpr std::string_view kTitle = "仓库列表";
// Drift entries are indexed by id, so an entry whose id matches no root is ignored, and a root
// with no entry keeps its loading mark. A failed drift answer also leaves every loading mark in
// place. An entry's state names the cell's acl-state class, its text is shown and its reason
// becomes the hover title. Rows are extended in place, so the second set shows the same objects
// with their state filled. The effective and history dialogs have no end callback, so closing them
// does not reload the list.
inline constexpr std::string_view kBody = R"TARN(<div class="page-bar">
  <div class="layui-inline"><input type="text" id="repo-search" class="layui-input page-search" placeholder="搜索仓库" autocomplete="off"></div>
</div>
<style>
.acl-state-in_step{color:#16b777}
.acl-state-changes_waiting{color:#ffb800}
.acl-state-changed_by_hand{color:#ff5722;font-weight:bold}
.acl-state-unknown{color:#999}
</style>
<div class="page-table"><table id="repo-table" lay-filter="repo-table"></table></div>
<script>
layui.use(["table", "layer", "util"], function () {
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  var repos = ListTable({
    id: "repo-table",
    search: "#repo-search",
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="import">导入仓库</button></div>',
    cols: [
      {field: "ID", title: "ID", width: 80},
      {field: "repo_name", title: "仓库名", minWidth: 160},
      {field: "repo_svn_addr", title: "仓库地址", minWidth: 260},
      {field: "repo_linux_dir", title: "Linux路径", minWidth: 220},
      {field: "repo_conf_dir", title: "配置文件路径", minWidth: 220},
      {field: "acl_state", title: "权限文件", width: 130, templet: function (d) {
        return '<span class="acl-state acl-state-' + EscapeText(d.acl_state_key) + '" title="' + EscapeText(d.acl_state_reason) + '">' +
          EscapeText(d.acl_state) + "</span>";
      }},
      {title: "操作", width: 230, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="acl">权限管理</a>' +
        '<a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="effective">有效权限</a>' +
        '<a class="layui-btn layui-btn-xs layui-btn-primary" lay-event="history">同步历史</a></div>'}
    ]
  });
  // The list shows at once; whether each root's files are in step follows when it is known.
  var load = function () {
    Ajax({_url: "/api/repos/list_all_repos", _method: "get"}, function (res) {
      if (res.code !== 200) {
        ShowText(res.msg);
        return;
      }
      var list = $.map(res.data, function (repo) {
        return $.extend(repo, {acl_state: "…", acl_state_key: "loading", acl_state_reason: ""});
      });
      repos.set(list);
      Ajax({_url: "/api/repos/acl_drift", _method: "get"}, function (drift) {
        if (drift.code !== 200) {
          ShowText(drift.msg);
          return;
        }
        var states = {};
        $.each(drift.data, function (i, d) {
          states[d.id] = d;
        });
        $.each(list, function (i, repo) {
          var d = states[repo.ID];
          if (d) {
            $.extend(repo, {acl_state: d.text, acl_state_key: d.state, acl_state_reason: d.reason});
          }
        });
        repos.set(list);
      });
    });
  };
  load();
  table.on("toolbar(repo-table)", function (obj) {
    if (obj.event === "import") {
      layer.open({type: 2, title: "导入仓库", area: ["60%", "60%"], content: "/repos/import_repo", end: load});
    }
  });
  table.on("tool(repo-table)", function (obj) {
    var data = obj.data;
    var pages = {
      acl: {title: "权限管理", page: "/repos/repos_acl", end: load},
      effective: {title: "有效权限", page: "/repos/repos_effective_access"},
      history: {title: "同步历史", page: "/repos/repos_acl_history"}
    };
    var chosen = pages[obj.event];
    if (chosen) {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN${chosen.title}- id:${data.ID} - name: ${util.escape(data.repo_name)}LINE_SPLIT_XX_TARN,
        area: ["98%", "95%"],
        content: LINE_SPLIT_XX_TARN${chosen.page}?id=${data.ID}LINE_SPLIT_XX_TARN,
        end: chosen.end
      });
    }
  });
});
</script>
)TARN";
}  // namespace repos_list_parts

/// The administrator's list of roots, read by the page, with the state of each root's
/// access files and the way to its rules, its effective access and its sync history.
/// Reads no keys.
inline constexpr std::string_view repos_list_html =
    Joined<kReposPageStart, repos_list_parts::kTitle, kReposPageHead, kReposAccessScript, repos_list_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
