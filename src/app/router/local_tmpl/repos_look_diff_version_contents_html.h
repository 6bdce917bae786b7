/*
 * Builds the page that shows a file compared between two revisions, from the shared start, head
 * and end. The server fills "contents" as preformatted text and "cv" and "tv" as the two input
 * values. The compare button reads both. When both are whole numbers above zero, it loads
 * /repos/look_version_diff in the same window with them and the URI-encoded file address from
 * "id".
 */
#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_look_diff_parts {
// Title text that Joined places inside the head's title element.
inline constexpr std::string_view kTitle = "详细内容";
// revision gives 0 for any input that fails the digit-only test or equals zero, so one bad field
// stops the navigation with a message. For example "12" gives 12, while "1.5", "-3", "0" or ""
// give 0. Leading zeros pass, so "007" gives 7. Surrounding spaces are trimmed first.
inline constexpr std::string_view kBody = R"TARN(<div style="padding:10px">
  <div class="layui-form layui-form-pane">
    <div class="layui-inline">
      <label class="layui-form-label">当前版本</label>
      <div class="layui-input-inline"><input type="number" step="1" min="1" id="cv" class="layui-input" value="{{cv}}"></div>
    </div>
    <div class="layui-inline">
      <label class="layui-form-label">对比版本</label>
      <div class="layui-input-inline"><input type="number" step="1" min="1" id="tv" class="layui-input" value="{{tv}}"></div>
    </div>
    <div class="layui-inline">
      <button type="button" class="layui-btn" id="compare">前往对比</button>
    </div>
  </div>
  <pre class="file-contents">{{contents:pre_escape}}</pre>
</div>
<script>
var fileId = "{{id}}";
</script>
<script>
layui.use(["layer"], function () {
  var layer = layui.layer;
  // A revision is a whole number above 0; anything else stays on this comparison.
  var revision = function (id) {
    var text = document.getElementById(id).value.trim();
    return /^[0-9]+$/.test(text) && Number(text) > 0 ? Number(text) : 0;
  };
  document.getElementById("compare").addEventListener("click", function () {
    var cv = revision("cv");
    var tv = revision("tv");
    if (!cv || !tv) {
      layer.msg("不能进行对比哦");
      return;
    }
    window.location.href = "/repos/look_version_diff?cv=" + cv + "&tv=" + tv + "&id=" + encodeURIComponent(fileId);
  });
});
</script>
)TARN";
}  // namespace repos_look_diff_parts

/// A file compared between two revisions (a dialog of the project tree), with the two
/// revisions to compare next. Keys: "contents" (text), "cv", "tv" (integers), "id" (the
/// file's address, text).
inline constexpr std::string_view repos_look_diff_version_contents_html =
    Joined<kReposPageStart, repos_look_diff_parts::kTitle, kReposPageHead, repos_look_diff_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
