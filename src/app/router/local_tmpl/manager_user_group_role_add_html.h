#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Role assignment form (a dialog of the assignment list): a new assignment when "id" is
/// 0, otherwise assignment "id" for editing. Keys: "id" (integer); the repeated sections
/// "roles" (fields ID, RoleName, RolePyName), "users" (ID, UserName) and "groups" (ID,
/// GroupName), one section dictionary per record.
inline constexpr std::string_view manager_user_group_role_add_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="assignment-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">角色</label>
    <div class="layui-input-block">
      <select name="role_id" lay-search="cs">
        <option value="">请选择或搜索</option>
{{#roles}}
        <option value="{{ID}}">{{RoleName}} - {{RolePyName}}</option>
{{/roles}}
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">用户</label>
    <div class="layui-input-block">
      <select name="user_id" lay-search="cs">
        <option value="">请选择或搜索</option>
{{#users}}
        <option value="{{ID}}">{{UserName}}</option>
{{/users}}
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">组名</label>
    <div class="layui-input-block">
      <select name="group_id" lay-search="cs">
        <option value="">请选择或搜索</option>
{{#groups}}
        <option value="{{ID}}">{{GroupName}}</option>
{{/groups}}
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="assignment-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
var pageId = {{id}};
</script>
<script>
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  var isNew = pageId === 0;
  if (!isNew) {
    Ajax({_url: "/api/user/find_user_group_role_by_id", _method: "get", id: String(pageId)}, function (res) {
      if (res.code !== 200) {
        layer.msg("获取数据失败！");
        return;
      }
      form.val("assignment-form", {role_id: res.data.role_id, user_id: res.data.user_id, group_id: res.data.group_id});
    });
  }
  form.on("submit(assignment-submit)", function (data) {
    Ajax({
      _url: "/api/user/add_user_group_role",
      _method: "post",
      role_id: data.field.role_id,
      user_id: data.field.user_id,
      group_id: data.field.group_id,
      ID: pageId
    }, function (res) {
      if (res.code === 200) {
        layer.msg(isNew ? "添加成功，可继续添加！" : "修改成功！");
      } else {
        layer.msg(isNew ? "添加失败！" : "修改失败！");
      }
    });
    return false;
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
