/*
 * Holds the administrators' audit log page as compile-time text. The page's title and body are
 * joined by Joined with the shared repos page start, head, escape-text script and end into
 * audit_log_html. The script in the body builds its table from /api/audit/list and does all
 * formatting in the browser.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace audit_log_parts {
// The page title, placed between kReposPageStart and kReposPageHead in audit_log_html.
inline constexpr std::string_view kTitle = "操作日志";
// The script fills the action select and a label map from ACTIONS; an action or kind missing from
// the maps is shown as its raw word. Every cell goes through EscapeText. A change whose "changed"
// flag is set shows a fixed placeholder instead of its values. CreatedAt swaps the first "T" for a
// blank and drops the first fraction, so "2024-05-01T10:20:30.5+08:00" shows as "2024-05-01
// 10:20:30+08:00". A response with code 201 calls SignInAgain. The button, Enter in the name box
// and any select change reload from page 1.
inline constexpr std::string_view kBody = R"TARN(<form class="layui-form page-bar" lay-filter="audit-filter" onsubmit="return false">
  <div class="layui-inline"><input type="text" name="user" class="layui-input page-search" placeholder="操作人（名字中包含）" autocomplete="off"></div>
  <div class="layui-inline" style="width:240px">
    <select name="action" lay-search>
      <option value="">全部操作</option>
    </select>
  </div>
  <div class="layui-inline"><button type="button" class="layui-btn layui-btn-sm" id="audit-query">查询</button></div>
</form>
<div class="page-table"><table id="audit-table" lay-filter="audit-table"></table></div>
<script>
// The operations by the word the server records, with what an administrator calls them.
var ACTIONS = [
  ["add_user", "添加或修改用户"], ["update_user_by_id", "修改用户状态"], ["reset_user_password", "重置密码"],
  ["update_current_login_info", "修改个人信息"], ["add_group", "添加或修改用户组"], ["group_add_user", "添加组成员"],
  ["del_group_user", "移除组成员"], ["add_role", "添加或修改角色"], ["add_user_group_role", "分配角色"],
  ["del_user_group_role", "删除角色分配"], ["add_repos", "添加或修改仓库"], ["sync_local_repos", "同步本地项目"],
  ["add_repos_ptoject", "新建项目"], ["add_repo_acl", "添加仓库权限"], ["add_project_acl", "添加项目权限"],
  ["del_repo_acl", "删除仓库权限"], ["del_repo_project_acl", "删除项目权限"], ["sync_repo_acl_to_local", "同步权限文件"]
];
var KINDS = {"insert": "新增", "update": "修改", "delete": "删除"};
layui.use(["table", "form"], function () {
  var table = layui.table;
  var form = layui.form;
  var labels = {};
  var select = $('select[name="action"]');
  $.each(ACTIONS, function (i, action) {
    labels[action[0]] = action[1];
    select.append($("<option>").val(action[0]).text(action[1] + "（" + action[0] + "）"));
  });
  form.render("select", "audit-filter");

  var shown = function (value) {
    if (value === null || value === undefined || value === "") {
      return "（空）";
    }
    return typeof value === "string" ? value : JSON.stringify(value);
  };
  // One line a field: "column: before → after", a secret only as changed.
  var fieldsCell = function (d) {
    var lines = [];
    $.each(d.fields || {}, function (column, change) {
      var text = change.changed ? "已修改（不显示）" : shown(change.before) + " → " + shown(change.after);
      lines.push(EscapeText(column + "：" + text));
    });
    return lines.length === 0 ? "" : '<div class="audit-fields">' + lines.join("<br>") + "</div>";
  };
  var filter = function () {
    var values = form.val("audit-filter");
    return {user: $.trim(values.user || ""), action: values.action || ""};
  };
  table.render({
    elem: "#audit-table",
    id: "audit-table",
    url: "/api/audit/list",
    where: filter(),
    page: true,
    limit: 20,
    height: "full-" + Math.ceil($("#audit-table").offset().top + 10),
    lineStyle: "height: auto;",
    parseData: function (res) {
      if (res && res.code === 201) {
        SignInAgain();
      }
      return res;
    },
    cols: [[
      {field: "ID", title: "ID", width: 60},
      {field: "CreatedAt", title: "时间", width: 170, templet: function (d) {
        return EscapeText(String(d.CreatedAt || "").replace("T", " ").replace(/\.\d+/, ""));
      }},
      {field: "user_name", title: "操作人", width: 110, templet: function (d) {
        return EscapeText(d.user_name === "" ? "（未登录）" : d.user_name);
      }},
      {field: "address", title: "客户端地址", width: 110, templet: function (d) {
        return EscapeText(d.address);
      }},
      {field: "action", title: "操作", width: 170, templet: function (d) {
        return EscapeText(labels[d.action] ? labels[d.action] + "（" + d.action + "）" : d.action);
      }},
      {field: "kind", title: "类型", width: 56, templet: function (d) {
        return EscapeText(KINDS[d.kind] || d.kind);
      }},
      {field: "record_table", title: "记录", width: 120, templet: function (d) {
        return EscapeText(d.record_table + " #" + d.record_id);
      }},
      {field: "fields", title: "变更（修改前 → 修改后）", minWidth: 280, templet: fieldsCell}
    ]]
  });
  var query = function () {
    table.reloadData("audit-table", {where: filter(), page: {curr: 1}});
  };
  $("#audit-query").on("click", query);
  $('input[name="user"]').on("keydown", function (e) {
    if (e.key === "Enter") {
      query();
    }
  });
  form.on("select", query);
});
</script>
<style>
.audit-fields{white-space:normal;word-break:break-all;line-height:20px;padding:4px 0}
</style>
)TARN";
}  // namespace audit_log_parts

/// The administrators' audit log: every recorded write, newest first, paged by the server,
/// filtered by the actor's name (a part of it) and by operation. Every value is shown as
/// text. Keys: none.
inline constexpr std::string_view audit_log_html =
    Joined<kReposPageStart, audit_log_parts::kTitle, kReposPageHead, kEscapeTextScript, audit_log_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
