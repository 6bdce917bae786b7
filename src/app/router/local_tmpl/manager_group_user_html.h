#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Group members: the group tree at the left, the chosen group's members at the right.
/// Reads no keys. Member rows carry the membership's ID under "ID", so "移除" ends exactly
/// the membership shown.
inline constexpr std::string_view manager_group_user_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
<style>
.member-page{display:flex;width:100%;height:100%}
.member-tree{width:300px;flex:none;overflow:auto;padding:10px;box-sizing:border-box;border-right:1px solid #eee}
.member-main{flex:1;min-width:0;overflow:auto;padding:10px;box-sizing:border-box}
</style>
</head>
<body>
<div class="member-page">
  <div class="member-tree"><div id="group-tree"></div></div>
  <div class="member-main">
    <span class="layui-breadcrumb">
      <a>组用户管理</a>
      <a><cite id="current-group-name"></cite></a>
    </span>
    <table id="member-table" lay-filter="member-table"></table>
  </div>
</div>
<script>
layui.use(["tree", "table", "layer", "element", "util"], function () {
  var tree = layui.tree;
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  var current_group_id = 0;
  layui.element.render("breadcrumb");
  table.render({
    elem: "#member-table",
    id: "member-table",
    data: [],
    page: true,
    limit: 10,
    limits: [10, 20, 30, 40, 50, 60, 70, 80, 100],
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add">添加用户</button></div>',
    cols: [[
      {field: "ID", title: "ID", width: 80, sort: true},
      {field: "user_name", title: "用户", sort: true},
      {field: "user_nick_name", title: "用户昵称", sort: true},
      {field: "user_real_name", title: "真名", sort: true},
      {field: "user_mail", title: "邮箱", sort: true},
      {field: "is_auth", title: "是否认证", sort: true},
      {field: "is_admin", title: "管理员", sort: true},
      {title: "操作", width: 140, toolbar: '<div><a class="layui-btn layui-btn-xs layui-btn-danger" lay-event="remove">移除</a></div>'}
    ]]
  });
  var loadMembers = function () {
    Ajax({_url: "/api/user/list_group_users", _method: "get", id: current_group_id}, function (res) {
      if (res.code !== 200) {
        layer.msg(res.msg);
        return;
      }
      table.reload("member-table", {data: res.data || []});
    });
  };
  // The tree inserts node titles as markup, so names are handed to it escaped; the
  // plain name stays on the node for the breadcrumb.
  var toNodes = function (groups) {
    var nodes = [];
    layui.each(groups || [], function (index, group) {
      nodes.push({id: group.id, title: util.escape(group.name), name: group.name, children: toNodes(group.children)});
    });
    return nodes;
  };
  Ajax({_url: "/api/user/list_tree_group", _method: "get"}, function (res) {
    if (res.code !== 200) {
      layer.msg(res.msg);
      return;
    }
    tree.render({
      elem: "#group-tree",
      id: "group-tree",
      data: toNodes(res.data),
      showLine: true,
      onlyIconControl: true,
      click: function (obj) {
        current_group_id = obj.data.id;
        $("#current-group-name").text(obj.data.name);
        loadMembers();
      }
    });
  });
  table.on("toolbar(member-table)", function (obj) {
    if (obj.event !== "add") {
      return;
    }
    if (!current_group_id) {
      layer.msg("请先选择用户组！");
      return;
    }
    layer.open({
      type: 2,
      title: LINE_SPLIT_XX_TARN添加用户 - id:${current_group_id}LINE_SPLIT_XX_TARN,
      area: ["500px", "500px"],
      content: LINE_SPLIT_XX_TARN/user/manager_group_user_add?id=${current_group_id}LINE_SPLIT_XX_TARN,
      end: loadMembers
    });
  });
  table.on("tool(member-table)", function (obj) {
    if (obj.event !== "remove") {
      return;
    }
    Ajax({_url: "/api/user/del_group_user", _method: "post", id: Number(obj.data.ID)}, function (res) {
      if (res.code === 200) {
        loadMembers();
      } else {
        layer.msg(res.msg);
      }
    });
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
