#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Home page: the administration layout whose content frame shows every other page.
/// Keys: "isAdmin" (section), "userName" (text), "userNickName1" (text and the sections
/// "userNickName1" / "userNickName1_else"), "avator" (text and section "avator"),
/// "analytics_script" (text and section "analytics_script").
inline constexpr std::string_view index_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>TARN Manager Web</title>
{{>common_html}}
<style>
.layui-body{overflow:hidden}
.content-frame{display:block;width:100%;height:100%;border:0}
</style>
</head>
<body>
<div class="layui-layout layui-layout-admin">
  <div class="layui-header">
    <div class="layui-logo layui-hide-xs layui-bg-black">TARN Manager</div>
    <ul class="layui-nav layui-layout-right">
      <li class="layui-nav-item">
        <a href="javascript:;">{{#avator}}<img src="{{avator}}" class="layui-nav-img" alt="">{{/avator}}{{#userNickName1}}{{userNickName1}}{{/userNickName1}}{{#userNickName1_else}}{{userName}}{{/userNickName1_else}}</a>
        <dl class="layui-nav-child">
          <dd><a href="/user/user_manager_set_user" target="content-frame">设置</a></dd>
          <dd><a href="/api/user/logout">注销</a></dd>
        </dl>
      </li>
    </ul>
  </div>
  <div class="layui-side layui-bg-black">
    <div class="layui-side-scroll">
      <ul class="layui-nav layui-nav-tree" lay-filter="side-menu">
        <li class="layui-nav-item layui-nav-itemed">
          <a href="javascript:;">仓库列表</a>
          <dl class="layui-nav-child">
            <dd><a href="/repos/repos_project_list" target="content-frame">项目列表</a></dd>
{{#isAdmin}}
            <dd><a href="/repos/repos_list" target="content-frame">仓库列表</a></dd>
{{/isAdmin}}
          </dl>
        </li>
{{#isAdmin}}
        <li class="layui-nav-item layui-nav-itemed">
          <a href="javascript:;">用户管理</a>
          <dl class="layui-nav-child">
            <dd><a href="/user/manager_user" target="content-frame">用户管理</a></dd>
            <dd><a href="/user/manager_group" target="content-frame">用户组管理</a></dd>
            <dd><a href="/user/manager_group_user" target="content-frame">组用户管理</a></dd>
          </dl>
        </li>
        <li class="layui-nav-item layui-nav-itemed">
          <a href="javascript:;">权限控制</a>
          <dl class="layui-nav-child">
            <dd><a href="/user/manager_role" target="content-frame">角色管理</a></dd>
            <dd><a href="/user/manager_user_group_role" target="content-frame">用户/组角色</a></dd>
          </dl>
        </li>
        <li class="layui-nav-item layui-nav-itemed">
          <a href="javascript:;">审计</a>
          <dl class="layui-nav-child">
            <dd><a href="/user/audit_log" target="content-frame">操作日志</a></dd>
          </dl>
        </li>
{{/isAdmin}}
      </ul>
    </div>
  </div>
  <div class="layui-body">
    <iframe name="content-frame" id="content-frame" class="content-frame"></iframe>
  </div>
  <div class="layui-footer">TARN Manager</div>
</div>
<script>
layui.use(["element"], function () {
  layui.element.render("nav");
});
</script>
{{#analytics_script}}
<script>
(function () {
  var analytics = document.createElement("script");
  analytics.src = "{{analytics_script}}";
  var first = document.getElementsByTagName("script")[0];
  first.parentNode.insertBefore(analytics, first);
})();
</script>
{{/analytics_script}}
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
