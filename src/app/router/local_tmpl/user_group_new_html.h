#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Group form (a dialog of the group tree): a new group under "pid" when "id" is 0,
/// otherwise group "id" for editing. Keys: "id" (integer), "pid" (text).
inline constexpr std::string_view user_group_new_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
</head>
<body>
<form class="layui-form" lay-filter="group-form" style="padding:20px 30px 0 0">
  <div class="layui-form-item">
    <label class="layui-form-label">名称</label>
    <div class="layui-input-block">
      <input type="text" name="group_name" lay-verify="required" lay-reqtext="请填写用户组名称" placeholder="请填写用户组名称" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">名称(拼音)</label>
    <div class="layui-input-block">
      <input type="text" name="group_py_name" lay-verify="required" lay-reqtext="请填写用户组名称(拼音)" placeholder="请填写用户组名称(拼音)" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">图片</label>
    <div class="layui-input-block">
      <input type="text" name="group_avatar" placeholder="请填写用户组图片地址" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item layui-form-text">
    <label class="layui-form-label">描述</label>
    <div class="layui-input-block">
      <textarea name="group_desc" placeholder="请填写用户组描述" class="layui-textarea"></textarea>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="group-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
var pageId = {{id}};
var pagePid = "{{pid}}";
</script>
<script>
layui.use(["form", "layer"], function () {
  var form = layui.form;
  var layer = layui.layer;
  var isNew = pageId === 0;
  if (!isNew) {
    Ajax({_url: "/api/user/find_group_by_id", _method: "get", id: String(pageId)}, function (res) {
      if (res.code !== 200) {
        layer.msg("获取数据失败！");
        return;
      }
      form.val("group-form", res.data);
    });
  }
  form.on("submit(group-submit)", function (data) {
    Ajax($.extend({_url: "/api/user/add_group", _method: "post"}, data.field, {group_pid: pagePid, ID: pageId}), function (res) {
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
