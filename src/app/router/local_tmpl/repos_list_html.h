#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_list_parts {
inline constexpr std::string_view kTitle = "仓库列表";
inline constexpr std::string_view kBody = R"TARN(<div class="page-bar">
  <div class="layui-inline"><input type="text" id="repo-search" class="layui-input page-search" placeholder="搜索仓库" autocomplete="off"></div>
</div>
<div class="page-table"><table id="repo-table" lay-filter="repo-table"></table></div>
<script>
layui.use(["table", "layer", "util"], function () {
  var table = layui.table;
  var layer = layui.layer;
  var util = layui.util;
  var repos = ListTable({
    id: "repo-table",
    search: "#repo-search",
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="import">导入仓库</button></div>',
    cols: [
      {field: "ID", title: "ID", width: 80},
      {field: "repo_name", title: "仓库名", minWidth: 160},
      {field: "repo_svn_addr", title: "仓库地址", minWidth: 260},
      {field: "repo_linux_dir", title: "Linux路径", minWidth: 220},
      {field: "repo_conf_dir", title: "配置文件路径", minWidth: 220},
      {title: "操作", width: 90, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="acl">权限管理</a></div>'}
    ]
  });
  var load = function () {
    Ajax({_url: "/api/repos/list_all_repos", _method: "get"}, function (res) {
      if (res.code !== 200) {
        ShowText(res.msg);
        return;
      }
      repos.set(res.data);
    });
  };
  load();
  table.on("toolbar(repo-table)", function (obj) {
    if (obj.event === "import") {
      layer.open({type: 2, title: "导入仓库", area: ["60%", "60%"], content: "/repos/import_repo", end: load});
    }
  });
  table.on("tool(repo-table)", function (obj) {
    var data = obj.data;
    if (obj.event === "acl") {
      layer.open({
        type: 2,
        title: LINE_SPLIT_XX_TARN权限管理- id:${data.ID} - name: ${util.escape(data.repo_name)}LINE_SPLIT_XX_TARN,
        area: ["98%", "95%"],
        content: LINE_SPLIT_XX_TARN/repos/repos_acl?id=${data.ID}LINE_SPLIT_XX_TARN
      });
    }
  });
});
</script>
)TARN";
}  // namespace repos_list_parts

/// The administrator's list of roots, read by the page. Reads no keys.
inline constexpr std::string_view repos_list_html =
    Joined<kReposPageStart, repos_list_parts::kTitle, kReposPageHead, repos_list_parts::kBody, kReposPageEnd>;

}  // namespace router::local_tmpl
