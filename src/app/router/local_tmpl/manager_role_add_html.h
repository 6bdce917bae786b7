#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Role form (a dialog of the role list): a new role when "id" is 0, otherwise role "id"
/// for editing. Keys: "id" (integer).
inline constexpr std::string_view manager_role_add_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="role-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">名称</label>
    <div class="layui-input-block">
      <input type="text" name="role_name" lay-verify="required" lay-reqtext="请填写角色名称" placeholder="请填写角色名称" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">名称(拼音)</label>
    <div class="layui-input-block">
      <input type="text" name="role_py_name" lay-verify="required" lay-reqtext="请填写角色名称(拼音)" placeholder="请填写角色名称(拼音)" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item layui-form-text">
    <label class="layui-form-label">描述</label>
    <div class="layui-input-block">
      <textarea name="role_desc" placeholder="请填写角色描述" class="layui-textarea"></textarea>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="role-submit">立即提交</button>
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
    Ajax({_url: "/api/user/find_role_by_id", _method: "get", id: String(pageId)}, function (res) {
      if (res.code !== 200) {
        layer.msg("获取数据失败！");
        return;
      }
      form.val("role-form", res.data);
    });
  }
  form.on("submit(role-submit)", function (data) {
    Ajax($.extend({_url: "/api/user/add_role", _method: "post"}, data.field, {ID: pageId}), function (res) {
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
