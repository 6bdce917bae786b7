/*
 * Builds, at compile time, the page that lists one root's access-file syncs, joining the shared
 * page start, head, access script, this body and the page end. The body's script renders a layui
 * table that layui pages through /api/repos/acl_history, sending the root id taken from the "id"
 * key. An answer with code 201 calls SignInAgain before the rows are used. Opening a row asks
 * /api/repos/acl_history_entry for that sync and shows a two-tab dialog: its diff through DiffHtml
 * and its full authz escaped by EscapeText.
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_acl_history_parts {
// Title text that Joined places between kReposPageStart, which ends inside the title element, and
// kReposPageHead, which closes it.
inline constexpr std::string_view kTitle = "同步历史";
// The table gets its rows from a url with page: true, so it does not use ListTable's in-browser
// search and sort. The dialog's tabs are rendered in layer's success callback, because their
// markup exists only once the dialog is open. A previous_id of 0 labels the first tab as a
// comparison with an empty file. An empty diff string shows a no-change note instead of an empty
// diff box. CreatedAt has its first "T" replaced by a space before escaping.
inline constexpr std::string_view kBody = R"TARN(<div class="page-table"><table id="history-table" lay-filter="history-table"></table></div>
<script>
var pageId = "{{id}}";
layui.use(["table", "layer", "util", "element"], function () {
  var table = layui.table;
  var layer = layui.layer;
  table.render({
    elem: "#history-table",
    id: "history-table",
    url: "/api/repos/acl_history",
    where: {id: pageId},
    page: true,
    limit: 20,
    height: "full-20",
    parseData: function (res) {
      if (res && res.code === 201) {
        SignInAgain();
      }
      return res;
    },
    cols: [[
      {field: "ID", title: "ID", width: 80},
      {field: "CreatedAt", title: "同步时间", width: 200, templet: function (d) {
        return EscapeText(String(d.CreatedAt || "").replace("T", " "));
      }},
      {field: "user_name", title: "操作人", minWidth: 140},
      {field: "authz_bytes", title: "authz 字节数", width: 120},
      {field: "passwd_sha256", title: "passwd 的 SHA-256", minWidth: 300},
      {title: "操作", width: 80, toolbar: '<div><a class="layui-btn layui-btn-xs" lay-event="show">查看</a></div>'}
    ]]
  });
  table.on("tool(history-table)", function (obj) {
    if (obj.event !== "show") {
      return;
    }
    Ajax({_url: "/api/repos/acl_history_entry", _method: "get", id: String(obj.data.ID)}, function (res) {
      if (res.code !== 200) {
        ShowText(res.msg);
        return;
      }
      var d = res.data;
      var before = d.previous_id === 0 ? "与空文件相比（第一次同步）" : "与上一次同步（ID " + d.previous_id + "）相比";
      var html = '<div class="acl-box"><div class="layui-tab layui-tab-brief"><ul class="layui-tab-title">' +
        '<li class="layui-this">' + EscapeText(before) + "</li><li>authz 全文</li></ul>" +
        '<div class="layui-tab-content"><div class="layui-tab-item layui-show">' +
        (d.diff === "" ? "<p>没有变化</p>" : DiffHtml(d.diff)) + "</div>" +
        '<div class="layui-tab-item"><pre class="acl-diff acl-authz">' + EscapeText(d.authz) + "</pre></div></div></div></div>";
      layer.open({
        type: 1,
        title: "同步 ID " + d.ID + " · " + EscapeText(d.user_name),
        area: ["80%", "85%"],
        content: html,
        success: function () {
          layui.element.render("tab");
        }
      });
    });
  });
});
</script>
)TARN";
}  // namespace repos_acl_history_parts

/// The syncs of root "id", newest first, paged by the server; each can be opened to show
/// its authz and what it changed since the sync before (a dialog of the root list).
/// Keys: "id" (the query text, unchanged).
inline constexpr std::string_view repos_acl_history_html =
    Joined<kReposPageStart, repos_acl_history_parts::kTitle, kReposPageHead, kReposAccessScript,
           repos_acl_history_parts::kBody, kReposPageEnd>;

}  // namespace router::local_tmpl
