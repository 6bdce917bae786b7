/*
 * Builds the root-import form page from the shared start, head and end; kReposAccessScript is not
 * joined in. Its four required fields are the root's name, svn address, directory and
 * configuration path. FormSubmit posts them to /api/repos/add_repos and keeps the button disabled
 * until the answer arrives. After a success it resets the form for the next root.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_import_parts {
// Title text that Joined places inside the head's title element.
inline constexpr std::string_view kTitle = "导入仓库";
// Each input's lay-verify="required" makes layui refuse the submit while that input is empty,
// showing its lay-reqtext. The button's lay-filter is the form's filter plus "-submit", which is
// the name FormSubmit looks the button up by.
inline constexpr std::string_view kBody = R"TARN(<form class="layui-form page-form" lay-filter="import-form">
  <div class="layui-form-item">
    <label class="layui-form-label">仓库名称</label>
    <div class="layui-input-block">
      <input type="text" name="repo_name" lay-verify="required" lay-reqtext="请填写仓库名称" placeholder="请填写仓库名称" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">SVN地址</label>
    <div class="layui-input-block">
      <input type="text" name="repo_svn_addr" lay-verify="required" lay-reqtext="请填写仓库SVN地址" placeholder="请填写仓库SVN地址" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">目录地址</label>
    <div class="layui-input-block">
      <input type="text" name="repo_linux_dir" lay-verify="required" lay-reqtext="请填写Linux目录地址" placeholder="请填写Linux目录地址" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">配置地址</label>
    <div class="layui-input-block">
      <input type="text" name="repo_conf_dir" lay-verify="required" lay-reqtext="请填写配置文件地址" placeholder="请填写配置文件地址" autocomplete="off" class="layui-input">
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="import-form-submit">立即提交</button>
    </div>
  </div>
</form>
<script>
layui.use(["form", "layer", "util"], function () {
  FormSubmit({
    filter: "import-form",
    send: function (field) {
      return {
        _url: "/api/repos/add_repos",
        _method: "post",
        repo_name: field.repo_name,
        repo_svn_addr: field.repo_svn_addr,
        repo_linux_dir: field.repo_linux_dir,
        repo_conf_dir: field.repo_conf_dir
      };
    }
  });
});
</script>
)TARN";
}  // namespace repos_import_parts

/// The form that registers a root (a dialog of the root list). Reads no keys.
inline constexpr std::string_view repos_import_html =
    Joined<kReposPageStart, repos_import_parts::kTitle, kReposPageHead, repos_import_parts::kBody, kReposPageEnd>;

}  // namespace router::local_tmpl
