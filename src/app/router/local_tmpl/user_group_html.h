#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Group tree, a server-paged tree table of the top-level groups. Reads no keys.
inline constexpr std::string_view user_group_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<div style="padding:10px">
  <table id="group-tree" lay-filter="group-tree"></table>
</div>
<script>
layui.use(["treeTable", "layer", "util"], function () {
  var treeTable = layui.treeTable;
  var layer = layui.layer;
  var util = layui.util;
  treeTable.render({
    elem: "#group-tree",
    id: "group-tree",
    url: "/api/user/list_tree_page_group",
    page: true,
    // The rows carry the group picture address under "icon", which is no icon class:
    // the tree shows its default icons instead.
    tree: {customName: {icon: "tree_icon_class"}},
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add-root">新建根组</button><button type="button" class="layui-btn layui-btn-sm layui-btn-normal" lay-event="expand-all">展开全部</button><button type="button" class="layui-btn layui-btn-sm layui-btn-primary" lay-event="collapse-all">收缩全部</button></div>',
    cols: [[
      {field: "id", title: "ID", width: 80, fixed: "left", sort: true},
      {field: "name", title: "用户组名称", fixed: "left"},
      {field: "group_py_name", title: "用户组名称(拼音)", fixed: "left"},
      {title: "操作", width: 190, align: "center", toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="edit">编辑</a><a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="add-child">新增</a></div>'}
    ]]
  });
  var reload = function () {
    treeTable.reload("group-tree");
  };
  var openForm = function (title, address) {
    layer.open({type: 2, title: title, area: ["600px", "400px"], content: address, end: reload});
  };
  treeTable.on("toolbar(group-tree)", function (obj) {
    if (obj.event === "add-root") {
      openForm("新建根组", "/user/user_group_new?pid=0");
    } else if (obj.event === "expand-all") {
      treeTable.expandAll("group-tree", true);
    } else if (obj.event === "collapse-all") {
      treeTable.expandAll("group-tree", false);
    }
  });
  treeTable.on("tool(group-tree)", function (obj) {
    var trData = obj.data;
    if (obj.event === "edit") {
      openForm(LINE_SPLIT_XX_TARN编辑组:${util.escape(trData.name)}LINE_SPLIT_XX_TARN, LINE_SPLIT_XX_TARN/user/user_group_new?id=${trData.id}LINE_SPLIT_XX_TARN);
    } else if (obj.event === "add-child") {
      openForm(LINE_SPLIT_XX_TARN新建组:${util.escape(trData.name)}LINE_SPLIT_XX_TARN, LINE_SPLIT_XX_TARN/user/user_group_new?pid=${trData.id}LINE_SPLIT_XX_TARN);
    }
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
