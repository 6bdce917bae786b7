#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Role list, a server-paged table. Reads no keys. The row buttons "拥有该角色的用户" and
/// "拥有该角色组" list the users and the groups that hold the row's role, gathered from
/// every assignment row.
inline constexpr std::string_view manager_role_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<div style="padding:10px">
  <table id="role-table" lay-filter="role-table"></table>
</div>
<script>
layui.use(["table", "layer", "util"], function () {
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  table.render({
    elem: "#role-table",
    id: "role-table",
    url: "/api/user/list_role_page",
    page: true,
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add">新建角色</button></div>',
    cols: [[
      {field: "ID", title: "ID", width: 80, fixed: "left", sort: true},
      {field: "role_name", title: "角色名称", sort: true},
      {field: "role_py_name", title: "角色名称(拼音)", sort: true},
      {field: "role_desc", title: "角色描述", sort: true},
      {title: "操作", width: 300, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="edit">编辑</a><a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="holder-users">拥有该角色的用户</a><a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="holder-groups">拥有该角色组</a></div>'}
    ]]
  });
  var reload = function () {
    table.reload("role-table");
  };
  // Shows the distinct non-empty values of one name field over the assignments of a role.
  var showHolders = function (role, nameField, heading, title) {
    Ajax({_url: "/api/user/list_role_group_user_page", _method: "get", page: 1, limit: -1}, function (res) {
      if (res.code !== 0) {
        layer.msg(res.msg);
        return;
      }
      var seen = {};
      var rows = [];
      layui.each(res.data || [], function (index, row) {
        var name = row[nameField];
        if (row.role_py_name === role.role_py_name && name && !seen.hasOwnProperty(name)) {
          seen[name] = true;
          rows.push("<tr><td>" + util.escape(name) + "</td></tr>");
        }
      });
      if (rows.length === 0) {
        rows.push("<tr><td>无</td></tr>");
      }
      layer.open({
        type: 1,
        title: title + " - " + util.escape(role.role_name),
        area: ["400px", "360px"],
        content: '<div style="padding:10px"><table class="layui-table"><thead><tr><th>' + heading + "</th></tr></thead><tbody>" + rows.join("") + "</tbody></table></div>"
      });
    });
  };
  table.on("toolbar(role-table)", function (obj) {
    if (obj.event === "add") {
      layer.open({type: 2, title: "添加角色", area: ["500px", "370px"], content: "/user/manager_role_add", end: reload});
    }
  });
  table.on("tool(role-table)", function (obj) {
    var data = obj.data;
    if (obj.event === "edit") {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN编辑角色 - id:${data.ID} - name: ${util.escape(data.role_name)}LINE_SPLIT_XX_TARN,
        area: ["500px", "370px"],
        content: LINE_SPLIT_XX_TARN/user/manager_role_add?id=${data.ID}LINE_SPLIT_XX_TARN,
        end: reload
      });
    } else if (obj.event === "holder-users") {
      showHolders(data, "user_name", "用户名", "拥有该角色的用户");
    } else if (obj.event === "holder-groups") {
      showHolders(data, "group_name", "组名", "拥有该角色组");
    }
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
