/*
 * Builds a project's tree page: a layui treeTable whose top level comes from
 * /api/repos/list_root_dir for the project in "id". Each directory loads its children from
 * /api/repos/list_root_dir_child one level per unfold, keyed by the row's svn address held in id.
 * The reload button renders the whole tree again. On a file row, look opens its content and diff
 * opens its comparison with the revision one below, each in a nested dialog. On a directory row,
 * either button only shows a message.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_look_project_parts {
// Title text that Joined places inside the head's title element.
inline constexpr std::string_view kTitle = "查看项目";
// parseData checks the top level for code 0, while loadChildren checks child answers for code 200.
// A non-zero top-level code becomes code 1 with the server's message and no rows; count is always
// 0. loadChildren calls done with an empty list on a failed answer, an empty level or a transport
// failure, so each unfold ends with some list. The diff button needs a version above 1: a file at
// version 5 compares cv=5 with tv=4, while version 1 or a non-numeric version shows a message.
inline constexpr std::string_view kBody = R"TARN(<div class="page-table">
  <table id="project-tree" lay-filter="project-tree"></table>
</div>
<script>
var projectId = "{{id}}";
</script>
<script>
layui.use(["treeTable", "layer", "util"], function () {
  var treeTable = layui.treeTable;
  var layer = layui.layer;
  var util = layui.util;
  var fileOnly = "目录不能进行相关操作哦！";
  // One level below a directory, asked for only when it is unfolded; the answer's nodes
  // become its children, an empty level ends the branch.
  var loadChildren = function (row, options, done) {
    Ajax({_url: "/api/repos/list_root_dir_child", _method: "post", svn_addr: row.id}, function (res) {
      if (res.code !== 200) {
        ShowText(res.msg);
        done([]);
        return;
      }
      if (!res.data || res.data.length === 0) {
        layer.msg("没有更多数据了哦");
        done([]);
        return;
      }
      done(res.data);
    }, function () {
      done([]);
    });
  };
  var render = function () {
    treeTable.render({
      elem: "#project-tree",
      id: "project-tree",
      url: "/api/repos/list_root_dir",
      where: {id: projectId},
      height: "full-20",
      toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="reload">重新刷新</button></div>',
      defaultToolbar: [],
      parseData: function (res) {
        if (res.code !== 0) {
          return {code: 1, msg: res.msg, count: 0, data: []};
        }
        return {code: 0, msg: "", count: 0, data: res.data || []};
      },
      tree: {
        customName: {id: "id", pid: "pid", name: "name", isParent: "isParent"},
        async: {enable: true, format: loadChildren},
        view: {showIcon: true}
      },
      cols: [[
        {field: "version", title: "版本", width: 90},
        {field: "update_user_name", title: "更新用户", width: 100},
        {field: "name", title: "路径名称", minWidth: 200},
        {field: "utime", title: "更新时间", width: 150},
        {field: "id", title: "SVN地址", minWidth: 260},
        {title: "操作", width: 150, align: "center", toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="look">查看</a><a class="layui-btn layui-btn-xs layui-btn-normal" lay-event="diff">版本对比</a></div>'}
      ]]
    });
  };
  render();
  treeTable.on("toolbar(project-tree)", function (obj) {
    if (obj.event === "reload") {
      render();
    }
  });
  treeTable.on("tool(project-tree)", function (obj) {
    var row = obj.data;
    if (row.isParent) {
      layer.msg(fileOnly);
      return;
    }
    var uri = encodeURIComponent(row.id);
    if (obj.event === "look") {
      layer.open({type: 2, title: "查看文件:" + util.escape(row.name), area: ["90%", "90%"], content: "/repos/look_file_content?id=" + uri});
    } else if (obj.event === "diff") {
      var version = Number(row.version);
      if (!(version > 1)) {
        layer.msg("没有可对比的版本！");
        return;
      }
      layer.open({type: 2, title: "版本对比:" + util.escape(row.name), area: ["90%", "90%"],
        content: "/repos/look_version_diff?cv=" + version + "&tv=" + (version - 1) + "&id=" + uri});
    }
  });
});
</script>
)TARN";
}  // namespace repos_look_project_parts

/// A project's tree (a dialog of the project list): the top level from the project's
/// address, each directory unfolded one level at a time, and per file its content and its
/// comparison with the revision before. Keys: "id" (the project, text).
inline constexpr std::string_view repos_look_project_html =
    Joined<kReposPageStart, repos_look_project_parts::kTitle, kReposPageHead, repos_look_project_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
