/*
 * Builds the form page that creates a project inside the root given by the "repo_id" key, from the
 * shared start, head and end. FormSubmit posts the required name and description together with
 * that root id. It disables the button until the answer arrives and clears the form after a
 * success, so another project can be added.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_new_project_parts {
// Title text that Joined places inside the head's title element.
inline constexpr std::string_view kTitle = "新建项目";
// Both inputs carry lay-verify="required", so layui stops the submit and shows the lay-reqtext
// while either is empty. The root id is sent as the text from the page, not as a number.
inline constexpr std::string_view kBody = R"TARN(<form class="layui-form page-form" lay-filter="project-form">
  <div class="layui-form-item">
    <label class="layui-form-label">项目名称</label>
    <div class="layui-input-block">
      <input type="text" name="proj_name" lay-verify="required" lay-reqtext="请填写项目名称" placeholder="请填写项目名称" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">项目描述</label>
    <div class="layui-input-block">
      <input type="text" name="proj_desc" lay-verify="required" lay-reqtext="请填写项目描述" placeholder="请填写项目描述" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="project-form-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
var pageRepoId = "{{repo_id}}";
layui.use(["form", "layer", "util"], function () {
  FormSubmit({
    filter: "project-form",
    send: function (field) {
      return {
        _url: "/api/repos/add_repos_ptoject",
        _method: "post",
        proj_name: field.proj_name,
        proj_desc: field.proj_desc,
        repo_id: pageRepoId
      };
    }
  });
});
</script>
)TARN";
}  // namespace repos_new_project_parts

/// The form that creates a project in root "repo_id" (a dialog of the project list).
/// Keys: "repo_id" (the query text, unchanged).
inline constexpr std::string_view repos_new_project_html =
    Joined<kReposPageStart, repos_new_project_parts::kTitle, kReposPageHead, repos_new_project_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
