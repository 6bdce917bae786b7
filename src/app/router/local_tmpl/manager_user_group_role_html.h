#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Role assignment list, a server-paged table. Reads no keys.
inline constexpr std::string_view manager_user_group_role_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<div style="padding:10px">
  <table id="assignment-table" lay-filter="assignment-table"></table>
</div>
<script>
layui.use(["table", "layer", "util"], function () {
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  table.render({
    elem: "#assignment-table",
    id: "assignment-table",
    url: "/api/user/list_role_group_user_page",
    page: true,
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add">新建</button></div>',
    cols: [[
      {field: "ID", title: "ID", width: 80, fixed: "left", sort: true},
      {field: "role_name", title: "角色", sort: true},
      {field: "role_py_name", title: "角色(拼音/英文)", sort: true},
      {field: "user_name", title: "用户名", sort: true},
      {field: "group_name", title: "组名", sort: true},
      {title: "操作", width: 120, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="edit">编辑</a><a class="layui-btn layui-btn-xs layui-btn-danger" lay-event="remove">移除</a></div>'}
    ]]
  });
  var reload = function () {
    table.reload("assignment-table");
  };
  table.on("toolbar(assignment-table)", function (obj) {
    if (obj.event === "add") {
      layer.open({type: 2, title: "添加角色权限", area: ["500px", "400px"], content: "/user/manager_user_group_role_add", end: reload});
    }
  });
  table.on("tool(assignment-table)", function (obj) {
    var data = obj.data;
    if (obj.event === "edit") {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN编辑角色权限 - id:${data.ID} - name: ${util.escape(data.role_name)}LINE_SPLIT_XX_TARN,
        area: ["500px", "400px"],
        content: LINE_SPLIT_XX_TARN/user/manager_user_group_role_add?id=${data.ID}LINE_SPLIT_XX_TARN,
        end: reload
      });
    } else if (obj.event === "remove") {
      Ajax({_url: "/api/user/del_user_group_role", _method: "post", id: Number(data.ID)}, function (res) {
        if (res.code === 200) {
          reload();
        } else {
          layer.msg(res.msg);
        }
      });
    }
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
