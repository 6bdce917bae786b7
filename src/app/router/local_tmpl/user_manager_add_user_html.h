#pragma once
#include <string_view>

namespace router::local_tmpl {

/// New user form (a dialog of the user list). Reads no keys.
inline constexpr std::string_view user_manager_add_user_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="add-user-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">用户名</label>
    <div class="layui-input-block">
      <input type="text" name="user_name" lay-verify="required" lay-reqtext="请填写用户名" placeholder="请填写用户名" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">用户真名</label>
    <div class="layui-input-block">
      <input type="text" name="user_real_name" lay-verify="required" lay-reqtext="请填写用户真名" placeholder="请填写用户真名" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">用户邮箱</label>
    <div class="layui-input-block">
      <input type="text" name="user_mail" lay-verify="required" lay-reqtext="请填写用户邮箱" placeholder="请填写用户邮箱" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">用户密码</label>
    <div class="layui-input-block">
      <input type="text" name="password" lay-verify="required" lay-reqtext="请填写用户密码" placeholder="请填写用户密码" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="add-user-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  form.on("submit(add-user-submit)", function (data) {
    Ajax($.extend({_url: "/api/user/add_user", _method: "post"}, data.field), function (res) {
      layer.msg(res.code === 200 ? "添加用户成功，请继续添加！" : res.msg);
    });
    return false;
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
