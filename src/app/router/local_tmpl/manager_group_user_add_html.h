#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Add-member form (a dialog of the group members page). Keys: "id" (integer, the
/// group's ID).
inline constexpr std::string_view manager_group_user_add_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="group-user-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">用户</label>
    <div class="layui-input-block">
      <select name="user_id" id="user-select" lay-search="cs">
        <option value="">请选择或搜索</option>
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="group-user-submit">立即提交</button>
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
  Ajax({_url: "/api/user/list_all_users", _method: "get"}, function (res) {
    if (res.code !== 200) {
      return;
    }
    var select = $("#user-select");
    layui.each(res.data || [], function (index, user) {
      select.append($("<option>").val(user.ID).text(user.user_name));
    });
    form.render("select");
  });
  form.on("submit(group-user-submit)", function (data) {
    Ajax({_url: "/api/user/group_add_user", _method: "post", user_id: data.field.user_id, group_id: String(pageId)}, function (res) {
      layer.msg(res.code === 200 ? "添加成功，可继续添加！" : res.msg);
    });
    return false;
  });
});
</script>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
