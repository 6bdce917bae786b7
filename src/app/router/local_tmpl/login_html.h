#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Sign-in page. Keys: "back" (text; the site path to open after signing in).
inline constexpr std::string_view login_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
<style>
.login-page{display:flex;align-items:center;justify-content:center;width:100%;height:100%}
.login-box{width:345px}
.login-box h2{text-align:center;margin-bottom:24px}
</style>
</head>
<body>
<div class="login-page">
  <div class="login-box">
    <h2>TARN Manager</h2>
    <form class="layui-form" lay-filter="login-form">
      <div class="layui-form-item">
        <div class="layui-input-wrap">
          <div class="layui-input-prefix"><i class="layui-icon layui-icon-username"></i></div>
          <input type="text" name="username" lay-verify="required" lay-reqtext="请填写用户名" placeholder="用户名" autocomplete="off" class="layui-input" lay-affix="clear">
        </div>
      </div>
      <div class="layui-form-item">
        <div class="layui-input-wrap">
          <div class="layui-input-prefix"><i class="layui-icon layui-icon-password"></i></div>
          <input type="password" name="password" lay-verify="required" lay-reqtext="请填写密码" placeholder="密   码" autocomplete="off" class="layui-input" lay-affix="eye">
        </div>
      </div>
      <div class="layui-form-item">
        <button type="submit" class="layui-btn layui-btn-fluid" lay-submit lay-filter="login-submit">登录</button>
      </div>
    </form>
  </div>
</div>
<script>
// Reached inside a frame (the content frame or a dialog whose session ended), the sign-in
// page takes over the whole window instead. A top window of another site may refuse.
if (window.top !== window.self) {
  try {
    window.top.location.href = "/user/login";
  } catch (e) {
  }
}
var back = "{{back}}";
// Only a path on this site is followed, whatever reached the page.
if (back.charAt(0) !== "/" || back.charAt(1) === "/" || back.charAt(1) === "\\") {
  back = "/";
}
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  form.on("submit(login-submit)", function (data) {
    Ajax({
      _url: "/api/user/login",
      _method: "post",
      username: data.field.username,
      password: data.field.password
    }, function (res) {
      if (res.code === 200) {
        window.location.href = back;
      } else {
        layer.msg(res.msg);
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
