#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_look_contents_parts {
inline constexpr std::string_view kTitle = "详细内容";
inline constexpr std::string_view kBody = R"TARN(<div style="padding:10px">
  <p>注意：文件最多显示10000行</p>
  <hr>
  <pre class="file-contents">{{contents:pre_escape}}</pre>
</div>
)TARN";
}  // namespace repos_look_contents_parts

/// A file's content as svn gave it to the signed-in user (a dialog of the project tree),
/// shown as text, markup included. Keys: "contents" (text).
inline constexpr std::string_view repos_look_contents_html =
    Joined<kReposPageStart, repos_look_contents_parts::kTitle, kReposPageHead, repos_look_contents_parts::kBody,
           kReposPageEnd>;

}  // namespace router::local_tmpl
