/*
 * Gathers the page texts from the included headers into one compile-time table of name and text
 * pairs, and hands it out as a read-only span. Each entry's name is the stringized identifier of
 * its constant, so a name a template refers to, such as the partial that pages pull in with
 * {{>common_html}}, matches the header constant exactly. The table sits in an unnamed namespace,
 * so StoredPages is the only way other code in the program reaches it.
 */
#include "app/router/local_tmpl/index.h"

#include "app/router/local_tmpl/audit_log_html.h"
#include "app/router/local_tmpl/common_html.h"
#include "app/router/local_tmpl/error_not_fund_html.h"
#include "app/router/local_tmpl/error_permission_html.h"
#include "app/router/local_tmpl/index_html.h"
#include "app/router/local_tmpl/login_html.h"
#include "app/router/local_tmpl/manager_group_user_add_html.h"
#include "app/router/local_tmpl/manager_group_user_html.h"
#include "app/router/local_tmpl/manager_role_add_html.h"
#include "app/router/local_tmpl/manager_role_html.h"
#include "app/router/local_tmpl/manager_user_group_role_add_html.h"
#include "app/router/local_tmpl/manager_user_group_role_html.h"
#include "app/router/local_tmpl/repos_acl_history_html.h"
#include "app/router/local_tmpl/repos_acl_html.h"
#include "app/router/local_tmpl/repos_effective_access_html.h"
#include "app/router/local_tmpl/repos_import_html.h"
#include "app/router/local_tmpl/repos_list_html.h"
#include "app/router/local_tmpl/repos_look_contents_html.h"
#include "app/router/local_tmpl/repos_look_diff_version_contents_html.h"
#include "app/router/local_tmpl/repos_look_project_html.h"
#include "app/router/local_tmpl/repos_new_acl_html.h"
#include "app/router/local_tmpl/repos_new_project_acl_html.h"
#include "app/router/local_tmpl/repos_new_project_html.h"
#include "app/router/local_tmpl/repos_project_acl_html.h"
#include "app/router/local_tmpl/repos_project_list_html.h"
#include "app/router/local_tmpl/user_group_html.h"
#include "app/router/local_tmpl/user_group_new_html.h"
#include "app/router/local_tmpl/user_manager_add_user_html.h"
#include "app/router/local_tmpl/user_manager_edit_userinfo_html.h"
#include "app/router/local_tmpl/user_manager_html.h"
#include "app/router/local_tmpl/user_manager_set_user_html.h"

namespace router::local_tmpl {
namespace {

// A page is added by writing its file, including it above and giving it one line here,
// at its place in the registration order.
#define TARN_PAGE(name) StoredPage{#name, name}
// The order listed here is the order StoredPages yields, and there are 31 entries. A header
// included above but left out of this list is never returned. For example, TARN_PAGE(login_html)
// expands to StoredPage{"login_html", login_html}.
constexpr StoredPage kStoredPages[] = {
    TARN_PAGE(repos_project_list_html),
    TARN_PAGE(repos_list_html),
    TARN_PAGE(repos_acl_html),
    TARN_PAGE(repos_import_html),
    TARN_PAGE(repos_project_acl_html),
    TARN_PAGE(repos_new_acl_html),
    TARN_PAGE(repos_new_project_acl_html),
    TARN_PAGE(repos_new_project_html),
    TARN_PAGE(repos_look_project_html),
    TARN_PAGE(repos_look_contents_html),
    TARN_PAGE(repos_look_diff_version_contents_html),
    TARN_PAGE(repos_acl_history_html),
    TARN_PAGE(repos_effective_access_html),
    TARN_PAGE(common_html),
    TARN_PAGE(manager_user_group_role_add_html),
    TARN_PAGE(manager_role_add_html),
    TARN_PAGE(user_group_html),
    TARN_PAGE(manager_group_user_add_html),
    TARN_PAGE(login_html),
    TARN_PAGE(manager_group_user_html),
    TARN_PAGE(manager_user_group_role_html),
    TARN_PAGE(user_manager_edit_userinfo_html),
    TARN_PAGE(user_manager_add_user_html),
    TARN_PAGE(manager_role_html),
    TARN_PAGE(user_manager_set_user_html),
    TARN_PAGE(user_manager_html),
    TARN_PAGE(user_group_new_html),
    TARN_PAGE(error_permission_html),
    TARN_PAGE(error_not_fund_html),
    TARN_PAGE(index_html),
    TARN_PAGE(audit_log_html),
};
#undef TARN_PAGE

}  // namespace

// The array converts implicitly to a span over all of kStoredPages. The array is constexpr with
// static storage and is never written, so callers can hold the span for as long as the process
// runs.
std::span<const StoredPage> StoredPages() { return kStoredPages; }

}  // namespace router::local_tmpl
