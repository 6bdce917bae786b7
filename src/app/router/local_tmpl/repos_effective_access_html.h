/*
 * Builds the effective-access page of one root from the shared parts, with kReposAccessScript
 * joined in for EscapeText and FailureText. Its body holds two layui tabs, each answering one
 * question. The first tab lists every account from the "users" key in a searchable select.
 * Choosing one asks /api/repos/effective_access with the root id and fills a ListTable with each
 * project path, its access and the rule lines behind it. The second tab fills a project select
 * from /api/repos/list_all_repo_project once on load. It then asks /api/repos/path_access for the
 * chosen project and typed path and lists each user's access there.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_effective_access_parts {
// Title text that Joined places inside the head's title element, ahead of the shared suffix.
inline constexpr std::string_view kTitle = "有效权限";
// ACCESS turns "rw", "r" and "" into labels, and accessCell falls back to the access-none class
// for an empty access. A row whose because list is empty shows a note instead of reasons. shown
// adds access_text as well as because_text and extends each row in place. Clearing the user select
// empties its table without a request. askPath runs on the button, on Enter in the path box and on
// a project change. It stops with a message while no project is chosen. On success it writes the
// path returned by the server back into the box before listing the users.
inline constexpr std::string_view kBody = R"TARN(<div class="layui-tab layui-tab-brief" lay-filter="questions" style="margin:0 10px">
  <ul class="layui-tab-title">
    <li class="layui-this" lay-id="by-user">按用户</li>
    <li lay-id="by-path">按路径</li>
  </ul>
  <div class="layui-tab-content" style="padding:0">
    <div class="layui-tab-item layui-show">
      <form class="layui-form page-bar" lay-filter="by-user-form" onsubmit="return false">
        <div class="layui-inline" style="width:300px">
          <select name="user_id" lay-search="cs" lay-filter="user-choice">
            <option value="">选择或搜索一个用户</option>
{{#users}}
            <option value="{{ID}}">{{UserName}}</option>
{{/users}}
          </select>
        </div>
        <div class="layui-inline"><input type="text" id="user-access-search" class="layui-input page-search" placeholder="搜索结果" autocomplete="off"></div>
      </form>
      <div class="page-table"><table id="user-access-table" lay-filter="user-access-table"></table></div>
    </div>
    <div class="layui-tab-item">
      <form class="layui-form page-bar" lay-filter="by-path-form" onsubmit="return false">
        <div class="layui-inline" style="width:220px">
          <select name="project_id" lay-search="cs" lay-filter="project-choice">
            <option value="">选择一个项目</option>
          </select>
        </div>
        <div class="layui-inline"><input type="text" name="path" class="layui-input" value="/" placeholder="项目中的路径，如 /trunk" autocomplete="off"></div>
        <div class="layui-inline"><button type="button" class="layui-btn layui-btn-sm" id="path-query">查询</button></div>
        <div class="layui-inline"><input type="text" id="path-access-search" class="layui-input page-search" placeholder="搜索结果" autocomplete="off"></div>
      </form>
      <div class="page-table"><table id="path-access-table" lay-filter="path-access-table"></table></div>
    </div>
  </div>
</div>
<script>
var pageId = "{{id}}";
layui.use(["table", "layer", "util", "form", "element"], function () {
  var form = layui.form;
  var element = layui.element;
  var ACCESS = {"rw": "读写", "r": "只读", "": "无"};
  var accessCell = function (d) {
    return '<span class="access-' + (d.access || "none") + '">' + EscapeText(ACCESS[d.access]) + "</span>";
  };
  var becauseCell = function (d) {
    return d.because.length === 0 ? '<span class="access-none">没有规则提到该用户</span>' : $.map(d.because, EscapeText).join("<br>");
  };
  // Shown rows carry their reasons as one text too, so that the search box finds them.
  var shown = function (rows) {
    return $.map(rows, function (row) {
      return $.extend(row, {access_text: ACCESS[row.access], because_text: row.because.join(" ")});
    });
  };

  var userTable = ListTable({
    id: "user-access-table",
    search: "#user-access-search",
    toolbar: false,
    cols: [
      {field: "project", title: "项目", minWidth: 140},
      {field: "path", title: "路径", minWidth: 200},
      {field: "access_text", title: "权限", width: 90, templet: accessCell},
      {field: "because_text", title: "依据（决定该权限的规则行）", minWidth: 360, templet: becauseCell}
    ]
  });
  form.on("select(user-choice)", function (data) {
    if (data.value === "") {
      userTable.set([]);
      return;
    }
    Ajax({_url: "/api/repos/effective_access", _method: "get", id: pageId, user_id: data.value}, function (res) {
      if (res.code !== 200) {
        ShowText(FailureText(res));
        return;
      }
      userTable.set(shown(res.data));
    });
  });

  // The second question's table is laid out when its tab first shows, so it takes the
  // height that is left there.
  var pathTable = null;
  element.on("tab(questions)", function () {
    if (this.getAttribute("lay-id") === "by-path" && pathTable === null) {
      pathTable = ListTable({
        id: "path-access-table",
        search: "#path-access-search",
        toolbar: false,
        cols: [
          {field: "user_name", title: "用户", minWidth: 160},
          {field: "access_text", title: "权限", width: 90, templet: accessCell},
          {field: "because_text", title: "依据（决定该权限的规则行）", minWidth: 360, templet: becauseCell}
        ]
      });
    }
  });
  Ajax({_url: "/api/repos/list_all_repo_project", _method: "get", id: pageId}, function (res) {
    if (res.code !== 200) {
      ShowText(res.msg);
      return;
    }
    var select = $('select[name="project_id"]');
    $.each(res.data, function (i, project) {
      select.append($("<option>").val(project.ID).text(project.proj_name));
    });
    form.render("select", "by-path-form");
  });
  var askPath = function () {
    var project = $('select[name="project_id"]').val();
    if (!project) {
      ShowText("请先选择一个项目");
      return;
    }
    Ajax({_url: "/api/repos/path_access", _method: "get", id: project, path: $('input[name="path"]').val()}, function (res) {
      if (res.code !== 200) {
        ShowText(FailureText(res));
        return;
      }
      $('input[name="path"]').val(res.data.path);
      pathTable.set(shown(res.data.users));
    });
  };
  $("#path-query").on("click", askPath);
  $('input[name="path"]').on("keydown", function (e) {
    if (e.key === "Enter") {
      askPath();
    }
  });
  form.on("select(project-choice)", askPath);
});
</script>
<style>
.access-rw{color:#16b777;font-weight:bold}
.access-r{color:#1e9fff}
.access-none{color:#999}
</style>
)TARN";
}  // namespace repos_effective_access_parts

/// Effective access in root "id" after a sync now: what a chosen account may do at each
/// project path, and who may read or write a chosen project path, each with the rule
/// lines that decide it (a dialog of the root list). Keys: "id" (the query text,
/// unchanged); "users" L with "ID" I, "UserName" T.
inline constexpr std::string_view repos_effective_access_html =
    Joined<kReposPageStart, repos_effective_access_parts::kTitle, kReposPageHead, kReposAccessScript,
           repos_effective_access_parts::kBody, kReposPageEnd>;

}  // namespace router::local_tmpl
