#pragma once
#include <string_view>

#include "app/router/local_tmpl/repos_page_parts.h"

namespace router::local_tmpl {

namespace repos_new_acl_parts {
inline constexpr std::string_view kTitle = "新建仓库权限";
inline constexpr std::string_view kFormStart = R"TARN(<form class="layui-form page-form" lay-filter="rule-form">
)TARN";
inline constexpr std::string_view kScript = R"TARN(<script>
var pageId = "{{id}}";
layui.use(["form", "layer", "util"], function () {
  FormSubmit({
    filter: "rule-form",
    send: function (field) {
      return {
        _url: "/api/repos/add_repo_acl",
        _method: "post",
        user_id: field.user_id,
        role_id: field.role_id,
        acl_name: field.acl_name,
        repo_id: pageId
      };
    }
  });
});
</script>
)TARN";
}  // namespace repos_new_acl_parts

/// The form that adds a rule to root "id" (a dialog of its rule page). Keys: "id" (the
/// query text, unchanged); "users" (list: ID, UserName), "roles" (list: ID, RoleName,
/// RolePyName), every live account and role.
inline constexpr std::string_view repos_new_acl_html =
    Joined<kReposPageStart, repos_new_acl_parts::kTitle, kReposPageHead, repos_new_acl_parts::kFormStart,
           kReposRuleChoices, repos_new_acl_parts::kScript, kReposPageEnd>;

}  // namespace router::local_tmpl
