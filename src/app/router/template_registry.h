#pragma once
#include <cstring>  // before ctemplate: its str_ref.h calls strlen without including it
#include <span>
#include <string>
#include <string_view>

#include <ctemplate/template_dictionary.h>

#include "app/router/local_tmpl/index.h"

namespace router {

/// Turns every "LINE_SPLIT_XX_TARN" marker of a stored text back into a backquote and
/// returns the result; a text without the marker comes back unchanged.
std::string RestoreBackquotes(std::string_view text);

/// Builds the process-wide template set from the given texts, in order: restores the
/// backquotes and parses each under its name with contextual auto-escaping. Every text
/// must start with {{%AUTOESCAPE context="HTML"}}. Also registers the pass-through
/// modifier "x-safe" (see below). Throws initialize::StartupError naming the template
/// and carrying the template engine's message when a text is refused (parse error,
/// missing pragma, duplicate name); the set loaded before, if any, then stays in place.
/// Not safe to run concurrently with itself or with RenderHTML.
void LoadTemplates(std::span<const local_tmpl::StoredPage> pages);

/// LoadTemplates over the stored page texts. Call once at start-up before rendering.
void LoadHTML_LOCAL();

/// Renders the registered template `name` with `data` and returns the page. It adds to
/// `data` the include dictionary of "common_html", so handlers only fill values; build a
/// fresh dictionary for each call. Throws std::invalid_argument for a name that is not
/// registered and std::logic_error before any set was loaded. Safe for concurrent use
/// (with distinct dictionaries) once LoadHTML_LOCAL has returned.
///
/// Escaping is chosen by where a value stands: HTML-escaped in text and attributes,
/// "#" for an address attribute whose scheme is not http(s), JS-escaped inside quoted
/// script strings, and bare in script only a number or true/false passes (anything
/// else becomes null). Text keys of pages below therefore stand quoted in scripts.
///
/// Keys read per template (S = dict.ShowSection(key) when true, T = dict.SetValue,
/// I = dict.SetIntValue, B = SetTextAndBranch below, L = one
/// dict.AddSectionDictionary(key) per record with the named fields set on it):
///  - "index_html": "isAdmin" S (shows the administrator menu entries); "userName" T;
///    "userNickName1" B (the header shows the nickname, or "userName" when it is empty);
///    "avator" B (the header image, only when not empty); "analytics_script" B (the
///    analytics script address; nothing is loaded when empty or never set).
///  - "login_html": "back" T (the site path opened after signing in; anything not
///    starting with a single "/" is replaced by "/" in the page as well).
///  - "user_manager_html": "resetPassword" T.
///  - "user_manager_edit_userinfo_html": "id" T (the query text, unchanged).
///  - "user_group_new_html": "id" I (0 = new group); "pid" T.
///  - "manager_group_user_add_html", "manager_role_add_html": "id" I.
///  - "manager_user_group_role_add_html": "id" I; "roles" L with "ID" I, "RoleName" T,
///    "RolePyName" T; "users" L with "ID" I, "UserName" T; "groups" L with "ID" I,
///    "GroupName" T.
///  - "repos_project_list_html": "isAdmin" S (the toolbar and the rule button of each
///    row); "repos" L with "ID" I, "RepoName" T.
///  - "repos_new_project_html": "repo_id" T. "repos_acl_html", "repos_new_acl_html",
///    "repos_new_project_acl_html": "id" T. "repos_project_acl_html": "id" T, "repo_id" T.
///    All of them the query texts, unchanged.
///  - "repos_new_acl_html", "repos_new_project_acl_html": also "users" L with "ID" I,
///    "UserName" T; "roles" L with "ID" I, "RoleName" T, "RolePyName" T.
///  - "repos_acl_history_html": "id" T (the query text, unchanged).
///    "repos_effective_access_html": "id" T (likewise); "users" L with "ID" I, "UserName" T.
///  - "repos_list_html", "repos_import_html", "audit_log_html": no keys.
///  - "user_manager_add_user_html", "user_manager_set_user_html", "user_group_html",
///    "manager_group_user_html", "manager_role_html", "manager_user_group_role_html",
///    "error_permission_html", "error_not_fund_html": no keys.
/// An integer key left unset renders as null in the page script, so always set it.
std::string RenderHTML(std::string_view name, ctemplate::TemplateDictionary& data);

/// Sets text `key` to `value` and shows the section named `key` when the value is not
/// empty, otherwise the section `key` + "_else": the page's two branches of "is this
/// text set". Safe for concurrent use on distinct dictionaries.
void SetTextAndBranch(ctemplate::TemplateDictionary& data, std::string_view key,
                      std::string_view value);

}  // namespace router
