#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Own profile form, open to every signed-in user. Reads no keys: it loads the signed-in
/// account from /api/user/get_current_login_info.
inline constexpr std::string_view user_manager_set_user_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="profile-form" style="max-width:512px;padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">用户名</label>
    <div class="layui-input-block">
      <input type="text" name="user_name" readonly autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">用户昵称</label>
    <div class="layui-input-block">
      <input type="text" name="user_nick_name" lay-verify="required" lay-reqtext="请填写用户昵称" placeholder="请填写用户昵称" autocomplete="off" class="layui-input">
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
    <label class="layui-form-label">用户头像</label>
    <div class="layui-input-block">
      <input type="text" name="user_avator" placeholder="请填写用户头像" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">原始密码</label>
    <div class="layui-input-block">
      <input type="password" name="password" lay-verify="required" lay-reqtext="请填写原始密码" placeholder="请填写原始密码" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">新密码</label>
    <div class="layui-input-block">
      <input type="password" name="new_password" placeholder="请填写新密码" autocomplete="new-password" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">确认密码</label>
    <div class="layui-input-block">
      <input type="password" name="new_ok_password" placeholder="请填写确认密码" autocomplete="new-password" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="profile-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  // The two profile operations stand behind no guard: an ended session shows as an account
  // read without a user name, and then the whole window goes to the sign-in page.
  var whenSignedIn = function (then) {
    Ajax({_url: "/api/user/get_current_login_info", _method: "get"}, function (res) {
      if (res.code !== 200) {
        layer.msg("获取数据失败！");
        return;
      }
      if (!res.data.user_name) {
        SignInAgain();
        return;
      }
      then(res.data);
    });
  };
  whenSignedIn(function (account) {
    form.val("profile-form", account);
  });
  form.on("submit(profile-submit)", function (data) {
    Ajax($.extend({_url: "/api/user/update_current_login_info", _method: "post"}, data.field), function (res) {
      if (res.code !== 200) {
        whenSignedIn(function () {
          layer.msg(res.msg);
        });
        return;
      }
      // The session goes on (under a new cookie when the password changed); the whole window
      // reloads so that the header shows the new nickname and avatar.
      layer.msg(res.data);
      setTimeout(function () {
        window.top.location.reload();
      }, 1000);
    });
    return false;
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
