#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Account flags form (a dialog of the user list). Keys: "id" (text, the account's ID as
/// it came in the query).
inline constexpr std::string_view user_manager_edit_userinfo_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="edit-user-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">是否认证</label>
    <div class="layui-input-block">
      <select name="is_auth">
        <option value="">请选择</option>
        <option value="false">否</option>
        <option value="true">是</option>
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">是否管理员</label>
    <div class="layui-input-block">
      <select name="is_admin">
        <option value="">请选择</option>
        <option value="false">否</option>
        <option value="true">是</option>
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">是否启用</label>
    <div class="layui-input-block">
      <select name="is_delete">
        <option value="">请选择</option>
        <option value="false">否</option>
        <option value="true">是</option>
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="edit-user-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
var pageId = "{{id}}";
</script>
<script>
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  Ajax({_url: "/api/user/find_user_by_id", _method: "get", id: pageId}, function (res) {
    if (res.code !== 200) {
      layer.msg(res.msg);
      return;
    }
    form.val("edit-user-form", {
      is_auth: res.data.is_auth ? "true" : "false",
      is_admin: res.data.is_admin ? "true" : "false",
      is_delete: res.data.is_delete ? "true" : "false"
    });
  });
  form.on("submit(edit-user-submit)", function (data) {
    Ajax({
      _url: "/api/user/update_user_by_id",
      _method: "post",
      is_auth: data.field.is_auth,
      is_admin: data.field.is_admin,
      is_delete: data.field.is_delete,
      id: pageId
    }, function (res) {
      layer.msg(res.code === 200 ? res.data : res.msg);
    });
    return false;
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
