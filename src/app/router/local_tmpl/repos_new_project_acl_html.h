#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_new_project_acl_parts {
inline constexpr std::string_view kTitle = "新建项目权限";
inline constexpr std::string_view kFormStart = R"TARN(<form class="layui-form page-form" lay-filter="rule-form">
  <div class="layui-form-item">
    <label class="layui-form-label">项目路径</label>
    <div class="layui-input-block">
      <input type="text" name="proj_path" value="/" lay-verify="required" lay-reqtext="请填写项目路径" placeholder="请填写项目路径，如 / 或 /trunk" autocomplete="off" class="layui-input">
    </div>
  </div>
)TARN";
inline constexpr std::string_view kScript = R"TARN(<script>
var pageId = "{{id}}";
layui.use(["form", "layer", "util"], function () {
  FormSubmit({
    filter: "rule-form",
    send: function (field) {
      return {
        _url: "/api/repos/add_project_acl",
        _method: "post",
        proj_path: field.proj_path,
        user_id: field.user_id,
        role_id: field.role_id,
        acl_name: field.acl_name,
        proj_id: pageId
      };
    }
  });
});
</script>
)TARN";
}  // namespace repos_new_project_acl_parts

/// The form that adds a rule on a path of project "id" (a dialog of its rule page). Keys:
/// "id" (the query text, unchanged); "users", "roles" as for repos_new_acl_html.
inline constexpr std::string_view repos_new_project_acl_html =
    Joined<kReposPageStart, repos_new_project_acl_parts::kTitle, kReposPageHead,
           repos_new_project_acl_parts::kFormStart, kReposRuleChoices, repos_new_project_acl_parts::kScript,
           kReposPageEnd>;

}  // namespace router::local_tmpl
