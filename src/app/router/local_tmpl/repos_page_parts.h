#pragma once
#include <algorithm>
#include <array>
#include <string_view>

// The pieces the repository pages share, written once: the page head (with the scripts
// every list and form of these pages runs), the rule pages' script, the rule forms' three
// choices and the page end. A page is put together from them at compile time with Joined,
// so each stored text stays one static text like the others.
namespace router::local_tmpl {

namespace repos_parts_detail {
template <const std::string_view&... Parts>
inline constexpr auto kChars = [] {
  std::array<char, (Parts.size() + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(Parts.begin(), Parts.end(), at)), ...);
  return out;
}();
}  // namespace repos_parts_detail

/// The texts `Parts` one after the other, as one static text made by the compiler.
template <const std::string_view&... Parts>
inline constexpr std::string_view Joined{repos_parts_detail::kChars<Parts...>.data(),
                                         repos_parts_detail::kChars<Parts...>.size()};

/// Opens a page up to its title, which the page supplies ("<page name> - TARN Manager Web").
inline constexpr std::string_view kReposPageStart = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>)TARN";

/// Closes the title and the head: the shared fragment, the layout of these pages and the
/// two helpers their scripts build on, then opens the body.
///
/// ListTable shows one whole list in a browser-paged table. The rows are kept here in
/// full, so the search box filters every row and a header click sorts every row (layui
/// alone sorts only the page in view); the table's height is fixed to the window, so its
/// header stays in view while the rows scroll.
///
/// FormSubmit sends a layui form. The button stays disabled until the answer (or a
/// transport failure) is in, so a double click never adds a record twice; after a success
/// the form goes back to its initial values, ready for the next record.
inline constexpr std::string_view kReposPageHead = R"TARN( - TARN Manager Web</title>
{{>common_html}}
<style>
.page-bar{padding:10px 10px 0}
.page-bar .layui-inline{margin-right:10px;vertical-align:middle}
.page-bar .page-search{width:260px}
.page-table{padding:0 10px}
.page-form{padding:20px 30px 0 0}
</style>
<script>
// Shows an answer's message or data as a message: as text, never as markup.
function ShowText(text) {
  layui.layer.msg(layui.util.escape(text === null || text === undefined ? "" : String(text)));
}

// cfg: id (of the table element; also the layui id and lay-filter), cols (layui columns;
// every data column becomes sortable), toolbar (layui toolbar or false), search (selector
// of the search box). Call inside layui.use. Returns {set(rows)}: shows a new list, staying
// on the page in view as far as the list still reaches.
function ListTable(cfg) {
  var table = layui.table;
  var LIMITS = [10, 20, 30, 40, 50, 60, 70, 80, 100];
  var all = [];
  var order = null;
  var current = 1;
  var fields = [];
  layui.each(cfg.cols, function (i, col) {
    if (col.field) {
      fields.push(col.field);
      col.sort = true;
    }
  });
  var text = function (value) {
    return value === null || value === undefined ? "" : String(value);
  };
  var compare = function (a, b) {
    var x = a[order.field];
    var y = b[order.field];
    if (typeof x === "number" && typeof y === "number") {
      return x - y;
    }
    return text(x).localeCompare(text(y), "zh-CN", {numeric: true});
  };
  var show = function (page) {
    var words = $.trim($(cfg.search).val() || "");
    var rows = $.grep(all, function (row) {
      return words === "" || fields.some(function (field) {
        return text(row[field]).indexOf(words) !== -1;
      });
    });
    if (order && order.type) {
      var sign = order.type === "desc" ? -1 : 1;
      rows.sort(function (a, b) {
        return sign * compare(a, b);
      });
    }
    var limit = table.getOptions(cfg.id).limit;
    var last = Math.max(1, Math.ceil(rows.length / limit));
    table.reloadData(cfg.id, {data: rows, page: {curr: Math.min(page, last), limit: limit, limits: LIMITS}});
  };
  table.render({
    elem: "#" + cfg.id,
    id: cfg.id,
    data: [],
    page: true,
    limit: 10,
    limits: LIMITS,
    autoSort: false,
    height: "full-" + Math.ceil($("#" + cfg.id).offset().top + 10),
    toolbar: cfg.toolbar,
    defaultToolbar: [],
    cols: [cfg.cols],
    done: function (res, page) {
      current = page;
    }
  });
  table.on("sort(" + cfg.id + ")", function (obj) {
    order = obj;
    show(1);
  });
  $(cfg.search).on("input", function () {
    show(1);
  });
  return {
    set: function (rows) {
      all = rows || [];
      show(current);
    }
  };
}

// cfg: filter (the form's lay-filter; its button's is filter + "-submit"), send(field)
// (the Ajax request for the form's fields). Call inside layui.use.
function FormSubmit(cfg) {
  var form = layui.form;
  var button = $('[lay-filter="' + cfg.filter + '-submit"]');
  var busy = false;
  var ready = function () {
    busy = false;
    button.prop("disabled", false).removeClass("layui-btn-disabled");
  };
  form.on("submit(" + cfg.filter + "-submit)", function (data) {
    if (busy) {
      return false;
    }
    busy = true;
    button.prop("disabled", true).addClass("layui-btn-disabled");
    Ajax(cfg.send(data.field), function (res) {
      ready();
      if (res.code === 200) {
        data.form.reset();
        form.render(null, cfg.filter);
        ShowText("添加成功，可继续添加！");
      } else {
        ShowText("添加失败！");
      }
    }, ready);
    return false;
  });
}
</script>
</head>
<body>
)TARN";

/// Closes the page.
inline constexpr std::string_view kReposPageEnd = R"TARN(</body>
</html>
)TARN";

/// EscapeText(text): text made safe for markup, for every page that builds markup from data.
inline constexpr std::string_view kEscapeTextScript = R"TARN(<script>
// Every character that markup reads, "&" always included (layui's escape leaves a lone
// "&amp;" as it is, so "&lt;" in a name would show as "<").
function EscapeText(text) {
  return String(text === null || text === undefined ? "" : text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
    .replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}
</script>
)TARN";

/// What the pages about a root's access files share besides EscapeText: a unified diff
/// shown as markup (DiffHtml: every line escaped, added lines green, removed ones red, in a
/// scrolling box), the text of a failed answer with its reason (FailureText), and the preview of a sync in
/// a dialog (ShowPreview(rootId, sync): what the sync would change in authz and passwd and
/// whether svnauthz takes the new authz; its button calls `sync`). Call inside layui.use.
inline constexpr std::string_view kReposAccessOwnScript = R"TARN(<style>
.acl-diff{margin:0;padding:8px 0;font-family:monospace;font-size:13px;line-height:1.5;background:#fafafa;border:1px solid #eee;overflow:auto;max-height:60vh}
.acl-diff div{white-space:pre;padding:0 10px;min-height:1.5em}
.acl-diff .add{color:#1a7f37;background:#e6ffec}
.acl-diff .del{color:#cf222e;background:#ffebe9}
.acl-diff .hunk{color:#0969da}
.acl-diff .meta{color:#888}
.acl-box{padding:10px 20px}
.acl-box h3{margin:14px 0 6px;font-weight:bold}
.acl-ok{color:#16b777}
.acl-bad{color:#cf222e}
</style>
<script>
function DiffHtml(text) {
  var escape = EscapeText;
  var lines = String(text || "").replace(/\n$/, "").split("\n");
  var html = [];
  $.each(lines, function (i, line) {
    var kind = "";
    if (/^(\+\+\+|---) /.test(line) && i < 2) {
      kind = "meta";
    } else if (line.charAt(0) === "+") {
      kind = "add";
    } else if (line.charAt(0) === "-") {
      kind = "del";
    } else if (line.indexOf("@@") === 0) {
      kind = "hunk";
    }
    html.push('<div class="' + kind + '">' + escape(line) + "</div>");
  });
  return '<div class="acl-diff">' + html.join("") + "</div>";
}

function FailureText(res) {
  var reason = typeof res.data === "string" ? res.data : "";
  return reason === "" ? res.msg : res.msg + "：" + reason;
}

function ShowPreview(rootId, sync) {
  var escape = EscapeText;
  var CHANGES = {"added": "新增账号", "removed": "删除账号", "password changed": "密码已修改"};
  Ajax({_url: "/api/repos/preview_repo_acl", _method: "get", id: String(rootId)}, function (res) {
    if (res.code !== 200) {
      ShowText(FailureText(res));
      return;
    }
    var d = res.data;
    var html = ['<div class="acl-box">'];
    if (d.valid) {
      html.push('<p class="acl-ok">svnauthz 检查通过：同步后 svnserve 可以读取新的 authz。</p>');
    } else {
      html.push('<p class="acl-bad">同步将失败，现有文件保持不变：</p><ul class="acl-problems">');
      $.each(d.problems, function (i, problem) {
        html.push('<li class="acl-bad">' + escape(problem) + "</li>");
      });
      html.push("</ul>");
    }
    html.push("<h3>authz</h3>", d.authz === "" ? "<p>没有变化</p>" : DiffHtml(d.authz));
    html.push("<h3>passwd</h3>");
    if (d.passwd.length === 0) {
      html.push("<p>没有变化</p>");
    } else {
      html.push('<table class="layui-table acl-passwd"><thead><tr><th>用户</th><th>变化</th></tr></thead><tbody>');
      $.each(d.passwd, function (i, change) {
        html.push("<tr><td>" + escape(change.user_name) + "</td><td>" + escape(CHANGES[change.change] || change.change) + "</td></tr>");
      });
      html.push("</tbody></table>");
    }
    html.push("</div>");
    layui.layer.open({
      type: 1,
      title: "预览",
      area: ["80%", "85%"],
      content: html.join(""),
      btn: ["立即同步权限到项目", "关闭"],
      yes: function (index) {
        layui.layer.close(index);
        sync();
      }
    });
  });
}
</script>
)TARN";

/// EscapeText and the access files' helpers together.
inline constexpr std::string_view kReposAccessScript = Joined<kEscapeTextScript, kReposAccessOwnScript>;

/// The access rules of a root or of a project: the searchable rule list, the dialog that
/// adds rules, the preview and the writing of the root's access files and the removal of a
/// rule. Writing and removing ask first: the one rewrites what svnserve reads, the other
/// cannot be undone from here; a failed write shows why. Needs kReposAccessScript. The page
/// supplies a search box "#rule-search" and a table "#rule-table" and calls RulesPage
/// inside layui.use with cfg: list (the operation that lists the rules), id (the page's
/// record, as text), cols (the data columns), add (the new rule page, "id=" appended),
/// syncId (the root whose files are written, as text), remove (the operation that removes
/// a rule).
inline constexpr std::string_view kReposRulesScript = R"TARN(<script>
function RulesPage(cfg) {
  var table = layui.table;
  var layer = layui.layer;
  var rules = ListTable({
    id: "rule-table",
    search: "#rule-search",
    toolbar: '<div><button type="button" class="layui-btn layui-btn-sm" lay-event="add">新建权限</button>' +
      '<button type="button" class="layui-btn layui-btn-sm layui-btn-primary" lay-event="preview">预览</button>' +
      '<button type="button" class="layui-btn layui-btn-sm layui-btn-normal" lay-event="sync">立即同步权限到项目</button></div>',
    cols: cfg.cols.concat([{title: "操作", width: 80, toolbar: '<div><a class="layui-btn layui-btn-xs layui-btn-danger" lay-event="remove">删除</a></div>'}])
  });
  var load = function () {
    Ajax({_url: cfg.list, _method: "get", id: cfg.id}, function (res) {
      if (res.code !== 200) {
        ShowText(res.msg);
        return;
      }
      rules.set(res.data);
    });
  };
  load();
  var sync = function () {
    layer.confirm("按当前的权限重写该仓库的 authz 和 passwd 文件，确定同步吗？", {title: "立即同步权限到项目"}, function (index) {
      layer.close(index);
      Ajax({_url: "/api/repos/sync_repo_acl_to_local", _method: "post", id: String(cfg.syncId)}, function (res) {
        ShowText(res.code === 200 ? res.data : FailureText(res));
      });
    });
  };
  table.on("toolbar(rule-table)", function (obj) {
    if (obj.event === "add") {
      layer.open({type: 2, title: "新建权限", area: ["640px", "560px"], content: cfg.add + "?id=" + encodeURIComponent(cfg.id), end: load});
    } else if (obj.event === "preview") {
      ShowPreview(cfg.syncId, sync);
    } else if (obj.event === "sync") {
      sync();
    }
  });
  table.on("tool(rule-table)", function (obj) {
    if (obj.event !== "remove") {
      return;
    }
    layer.confirm("确定删除这条权限吗？", {title: "删除"}, function (index) {
      layer.close(index);
      Ajax({_url: cfg.remove, _method: "post", id: Number(obj.data.id)}, function (res) {
        if (res.code !== 200) {
          ShowText(res.msg);
          return;
        }
        ShowText("删除成功！");
        load();
      });
    });
  });
}
</script>
)TARN";

/// The three choices of a new rule: a user, a role (either may stay empty) and the access,
/// "r" at first. Searchable, case-sensitive: the lists hold every account and role.
/// Reads the lists "users" (ID, UserName) and "roles" (ID, RoleName, RolePyName).
inline constexpr std::string_view kReposRuleChoices = R"TARN(  <div class="layui-form-item">
    <label class="layui-form-label">用户</label>
    <div class="layui-input-block">
      <select name="user_id" lay-search="cs">
        <option value="">请选择或搜索</option>
{{#users}}
        <option value="{{ID}}">{{UserName}}</option>
{{/users}}
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">角色</label>
    <div class="layui-input-block">
      <select name="role_id" lay-search="cs">
        <option value="">请选择或搜索</option>
{{#roles}}
        <option value="{{ID}}">{{RoleName}} - {{RolePyName}}</option>
{{/roles}}
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <label class="layui-form-label">权限</label>
    <div class="layui-input-block">
      <select name="acl_name">
        <option value="r">r</option>
        <option value="rw">rw</option>
      </select>
    </div>
  </div>
  <div class="layui-form-item">
    <div class="layui-input-block">
      <button type="submit" class="layui-btn" lay-submit lay-filter="rule-form-submit">立即提交</button>
    </div>
  </div>
</form>
)TARN";

}  // namespace router::local_tmpl
