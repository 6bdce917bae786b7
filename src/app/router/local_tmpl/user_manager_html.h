#pragma once
#include <string_view>

namespace router::local_tmpl {

/// User list. Keys: "resetPassword" (text, shown in the note above the table).
inline constexpr std::string_view user_manager_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<div style="padding:10px">
  <blockquote class="layui-elem-quote">备注：<br>密码重置：{{resetPassword}}</blockquote>
  <table id="user-table" lay-filter="user-table"></table>
</div>
<script>
layui.use(["table", "layer", "util"], function () {
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  table.render({
    elem: "#user-table",
    id: "user-table",
    url: "/api/user/list_page",
    page: true,
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add">新建用户</button></div>',
    cols: [[
      {field: "ID", title: "ID", width: 80, fixed: "left", sort: true},
      {field: "user_name", title: "用户", width: 80, sort: true},
      {field: "user_nick_name", title: "用户昵称", width: 80, sort: true},
      {field: "user_real_name", title: "真名", sort: true},
      {field: "user_mail", title: "邮箱", sort: true},
      {field: "is_auth", title: "是否认证", sort: true},
      {field: "is_admin", title: "管理员", sort: true},
      {field: "is_delete", title: "是否启用", sort: true},
      {title: "操作", width: 140, toolbar: '<div><a class="layui-btn layui-btn-xs layui-btn-warm" lay-event="reset">重置密码</a><a class="layui-btn layui-btn-xs" lay-event="edit">编辑</a></div>'}
    ]]
  });
  var reload = function () {
    table.reload("user-table");
  };
  table.on("toolbar(user-table)", function (obj) {
    if (obj.event === "add") {
      layer.open({type: 2, title: "添加用户", area: ["500px", "370px"], content: "/user/user_manager_add_user", end: reload});
    }
  });
  table.on("tool(user-table)", function (obj) {
    var data = obj.data;
    if (obj.event === "reset") {
      Ajax({_url: "/api/user/reset_user_password", _method: "post", id: String(data.ID)}, function (res) {
        layer.msg(res.code === 200 ? res.data : res.msg);
      });
    } else if (obj.event === "edit") {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN编辑 - id:${data.ID} - name: ${util.escape(data.user_name)}LINE_SPLIT_XX_TARN,
        area: ["500px", "300px"],
        content: LINE_SPLIT_XX_TARN/user/user_manager_edit_userinfo?id=${data.ID}LINE_SPLIT_XX_TARN,
        end: reload
      });
    }
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
