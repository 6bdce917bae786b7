#include <cstring>  // before ctemplate: its str_ref.h calls strlen without including it
#include <string>
#include <string_view>
#include <vector>

#include <ctemplate/template_dictionary.h>
#include <gtest/gtest.h>

#include "app/initialize/startup_error.h"
#include "app/router/local_tmpl/index.h"
#include "app/router/template_registry.h"

namespace {

using router::RenderHTML;
using router::SetTextAndBranch;
using router::local_tmpl::StoredPage;

// A value that tries every way out of where it is placed: both quotes, the end of a
// script, markup, a script address, a backquote and U+2028 (a line end inside JS).
const std::string kHostile = "\"'</script><b>x</b>`javascript:alert(1)\xE2\x80\xA8&";
// The same value as it must read in HTML text or a quoted attribute ...
const std::string kHostileHtml =
    "&quot;&#39;&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;`javascript:alert(1)\xE2\x80\xA8&amp;";
// ... and inside a quoted script string.
const std::string kHostileJs =
    R"(\x22\x27\x3c/script\x3e\x3cb\x3ex\x3c/b\x3e`javascript:alert(1)\u2028\x26)";

const std::string kPragma = R"({{%AUTOESCAPE context="HTML"}})";

// The search moves on by one character, so overlapping matches count; "aaa" holds "aa" twice.
size_t Count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Each call appends a new row to the named list, holding an ID and one named field.
void AddRecord(ctemplate::TemplateDictionary& dict, const char* list, int id, const char* field,
               const std::string& value) {
  ctemplate::TemplateDictionary* record = dict.AddSectionDictionary(list);
  record->SetIntValue("ID", id);
  record->SetValue(field, value);
}

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override { router::LoadHTML_LOCAL(); }

  // The fill parameter is a plain function pointer, so only lambdas without captures can be
  // passed.
  static std::string Render(std::string_view name, void (*fill)(ctemplate::TemplateDictionary&)) {
    ctemplate::TemplateDictionary dict("test");
    fill(dict);
    return RenderHTML(name, dict);
  }
};

// Every key any page reads, each holding the hostile value (lists hold hostile names).
void FillEverythingHostile(ctemplate::TemplateDictionary& dict) {
  // Keys set with SetTextAndBranch are also used by pages to show or hide markup; an empty value
  // leaves that part out, as the analytics test shows.
  for (const char* key : {"back", "resetPassword", "id", "pid", "userName"}) {
    dict.SetValue(key, kHostile);
  }
  for (const char* key : {"userNickName1", "avator", "analytics_script"}) {
    SetTextAndBranch(dict, key, kHostile);
  }
  // Showing isAdmin makes the admin-only markup render too, so hostile values reach it as well.
  dict.ShowSection("isAdmin");
  ctemplate::TemplateDictionary* role = dict.AddSectionDictionary("roles");
  role->SetIntValue("ID", 1);
  role->SetValue("RoleName", kHostile);
  role->SetValue("RolePyName", kHostile);
  AddRecord(dict, "users", 2, "UserName", kHostile);
  AddRecord(dict, "groups", 3, "GroupName", kHostile);
}

TEST_F(TemplateTest, EveryPageRendersHostileValuesInert) {
  for (const StoredPage& page : router::local_tmpl::StoredPages()) {
    SCOPED_TRACE(std::string(page.name));
    const std::string html = Render(page.name, FillEverythingHostile);
    EXPECT_FALSE(Contains(html, "<b>x</b>"));
    EXPECT_EQ(Count(html, "<script"), Count(html, "</script>")) << "a value ended a script";
    EXPECT_FALSE(Contains(html, "\"javascript:alert")) << "a script address in an attribute";
    // Every marker must be turned back into a backquote before the page is returned.
    EXPECT_FALSE(Contains(html, "LINE_SPLIT_XX_TARN"));
    EXPECT_FALSE(Contains(html, "{{")) << "an unexpanded marker";
  }
}

TEST_F(TemplateTest, FullPagesIncludeTheSharedFragmentInOrder) {
  for (const StoredPage& page : router::local_tmpl::StoredPages()) {
    SCOPED_TRACE(std::string(page.name));
    const std::string html = Render(page.name, [](ctemplate::TemplateDictionary&) {});
    const size_t layui = html.find(R"(<script src="/static/layui-v2.9.20/layui/layui.js">)");
    // These two error pages stand alone and must not contain the shared fragment.
    const bool standalone = page.name == "error_permission_html" ||
                            page.name == "error_not_fund_html";
    if (standalone) {
      EXPECT_EQ(layui, std::string::npos);
      continue;
    }
    ASSERT_NE(layui, std::string::npos);
    const size_t jquery = html.find(R"(<script src="/static/jquery-3.7.1.min.js">)");
    const size_t css = html.find(R"(href="/static/layui-v2.9.20/layui/css/layui.css")");
    const size_t ajax = html.find("function Ajax(postData, successCal, errorCal)");
    // The separate EXPECT_NE below is needed because a missing ajax would be npos, the largest
    // size_t, and would pass EXPECT_LT.
    EXPECT_LT(layui, jquery);
    EXPECT_LT(jquery, css);
    EXPECT_LT(css, ajax);
    EXPECT_NE(ajax, std::string::npos);
    // common_html is the shared fragment itself. Every other page must include it exactly once, so
    // its Ajax function is never duplicated.
    if (page.name != "common_html") {
      // Newer pages name themselves before the product: "仓库列表 - TARN Manager Web".
      EXPECT_TRUE(Contains(html, "<title>TARN Manager Web</title>") || Contains(html, " - TARN Manager Web</title>"));
      EXPECT_EQ(Count(html, "function Ajax("), 1u);
    }
  }
}

TEST_F(TemplateTest, ErrorPagesCarryTheirTitleAndHeading) {
  ctemplate::TemplateDictionary a("a"), b("b");
  const std::string permission = RenderHTML("error_permission_html", a);
  EXPECT_TRUE(Contains(permission, "<title>没有权限</title>"));
  EXPECT_TRUE(Contains(permission, "<h1>你目前还没有权限访问哦</h1>"));
  const std::string not_found = RenderHTML("error_not_fund_html", b);
  EXPECT_TRUE(Contains(not_found, "<title>访问错误</title>"));
  EXPECT_TRUE(Contains(not_found, "<h1>访问错误</h1>"));
}

struct PlacedValue {
  const char* page;
  void (*fill)(ctemplate::TemplateDictionary&);
  std::string expected;
};

TEST_F(TemplateTest, ValuesAreEscapedForThePlaceTheyStand) {
  const std::vector<PlacedValue> cases = {
      // HTML text
      {"user_manager_html", [](auto& d) { d.SetValue("resetPassword", kHostile); },
       "密码重置：" + kHostileHtml + "</blockquote>"},
      {"index_html",
       [](auto& d) {
         SetTextAndBranch(d, "userNickName1", kHostile);
         // An empty avator renders the nickname inside the plain link. With an avatar the text
         // would follow an img tag instead.
         SetTextAndBranch(d, "avator", "");
       },
       R"(<a href="javascript:;">)" + kHostileHtml + "</a>"},
      {"manager_user_group_role_add_html",
       [](auto& d) {
         ctemplate::TemplateDictionary* role = d.AddSectionDictionary("roles");
         role->SetIntValue("ID", 3);
         role->SetValue("RoleName", kHostile);
         role->SetValue("RolePyName", "dev");
       },
       R"(<option value="3">)" + kHostileHtml + " - dev</option>"},
      {"manager_user_group_role_add_html",
       [](auto& d) { AddRecord(d, "groups", 4, "GroupName", kHostile); },
       R"(<option value="4">)" + kHostileHtml + "</option>"},
      // address attribute: a script address is neutralised, anything else escaped
      {"index_html",
       [](auto& d) {
         // A javascript: address in src is replaced with "#".
         SetTextAndBranch(d, "avator", "javascript:alert(1)");
         SetTextAndBranch(d, "userNickName1", "n");
       },
       R"(<img src="#")"},
      {"index_html",
       [](auto& d) {
         // An ordinary address is kept, with its quote and angle brackets turned into entities.
         SetTextAndBranch(d, "avator", "http://h/a.png?x=\"><b>");
         SetTextAndBranch(d, "userNickName1", "n");
       },
       R"(<img src="http://h/a.png?x=&quot;&gt;&lt;b&gt;")"},
      // quoted script strings
      {"login_html", [](auto& d) { d.SetValue("back", kHostile); },
       R"(var back = ")" + kHostileJs + R"(";)"},
      {"user_manager_edit_userinfo_html", [](auto& d) { d.SetValue("id", kHostile); },
       R"(var pageId = ")" + kHostileJs + R"(";)"},
      {"user_group_new_html",
       [](auto& d) {
         d.SetIntValue("id", 0);
         d.SetValue("pid", kHostile);
       },
       R"(var pagePid = ")" + kHostileJs + R"(";)"},
      {"index_html", [](auto& d) { SetTextAndBranch(d, "analytics_script", kHostile); },
       R"(analytics.src = ")" + kHostileJs + R"(";)"},
      // bare in a script: integers stay numbers, text cannot become code
      {"user_group_new_html", [](auto& d) { d.SetIntValue("id", 7); }, "var pageId = 7;"},
      {"user_group_new_html", [](auto& d) { d.SetValue("id", "1;alert(1)"); },
       "var pageId = null;"},
      {"manager_role_add_html", [](auto& d) { d.SetIntValue("id", 0); }, "var pageId = 0;"},
      {"manager_group_user_add_html", [](auto& d) { d.SetIntValue("id", 12); },
       "var pageId = 12;"},
      {"manager_user_group_role_add_html", [](auto& d) { d.SetIntValue("id", 5); },
       "var pageId = 5;"},
  };
  // Each case renders its own dictionary, so values from one case never reach another. In the bare
  // script cases, text that is not an integer, such as "1;alert(1)", renders as null.
  for (const PlacedValue& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " expecting " + c.expected);
    EXPECT_TRUE(Contains(Render(c.page, c.fill), c.expected));
  }
}

TEST_F(TemplateTest, AdministratorMenuEntriesOnlyForAdministrators) {
  const std::vector<std::string> admin_only = {
      "/repos/repos_list",  "/user/manager_user", "/user/manager_group",
      "/user/manager_group_user", "/user/manager_role", "/user/manager_user_group_role",
  };
  const std::string admin = Render("index_html", [](auto& d) { d.ShowSection("isAdmin"); });
  // An empty dictionary leaves isAdmin hidden and stands for an ordinary member.
  const std::string member = Render("index_html", [](auto&) {});
  for (const std::string& target : admin_only) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(Contains(admin, "href=\"" + target + "\""));
    EXPECT_FALSE(Contains(member, "href=\"" + target + "\""));
  }
  for (const std::string* html : {&admin, &member}) {
    EXPECT_TRUE(Contains(*html, R"(href="/repos/repos_project_list")"));
    EXPECT_TRUE(Contains(*html, R"(href="/user/user_manager_set_user" target="content-frame")"));
    EXPECT_TRUE(Contains(*html, R"(href="/api/user/logout")"));
  }
  // The admin section headings must be absent for members too, not only the links.
  EXPECT_FALSE(Contains(member, "用户管理"));
  EXPECT_FALSE(Contains(member, "权限控制"));
}

TEST_F(TemplateTest, AnalyticsScriptOnlyWhenConfigured) {
  const std::string loader = "document.createElement(\"script\")";
  EXPECT_FALSE(Contains(Render("index_html", [](auto&) {}), loader));
  EXPECT_FALSE(
      Contains(Render("index_html", [](auto& d) { SetTextAndBranch(d, "analytics_script", ""); }),
               loader));
  const std::string configured = Render("index_html", [](auto& d) {
    SetTextAndBranch(d, "analytics_script", "https://stats.example/a.js?id=1");
  });
  EXPECT_TRUE(Contains(configured, loader));
  // Inside the script string "=" is escaped, so "id=1" renders as "id\x3d1".
  EXPECT_TRUE(Contains(configured, R"(analytics.src = "https://stats.example/a.js?id\x3d1";)"));
}

TEST_F(TemplateTest, HeaderShowsNicknameElseUserNameAndAvatarOnlyWhenSet) {
  const std::string with_nick = Render("index_html", [](auto& d) {
    d.SetValue("userName", "alice");
    SetTextAndBranch(d, "userNickName1", "Ally");
    SetTextAndBranch(d, "avator", "/a.png");
  });
  // A nickname takes the place of the user name, which then appears nowhere on the page.
  EXPECT_TRUE(Contains(with_nick, R"(<img src="/a.png" class="layui-nav-img" alt="">Ally</a>)"));
  EXPECT_FALSE(Contains(with_nick, "alice"));

  const std::string without_nick = Render("index_html", [](auto& d) {
    d.SetValue("userName", "alice");
    SetTextAndBranch(d, "userNickName1", "");
    SetTextAndBranch(d, "avator", "");
  });
  EXPECT_TRUE(Contains(without_nick, R"(<a href="javascript:;">alice</a>)"));
  EXPECT_FALSE(Contains(without_nick, "<img"));
}

// Adjacent markers each become one backquote. Spellings that are cut short or differ in letter
// case stay as they are, and empty input stays empty.
TEST(RestoreBackquotesTest, ReplacesEveryMarkerAndNothingElse) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"a LINE_SPLIT_XX_TARN${x}LINE_SPLIT_XX_TARN bLINE_SPLIT_XX_TARNLINE_SPLIT_XX_TARN",
       "a `${x}` b``"},
      {"LINE_SPLIT_XX_TARN", "`"},
      {"no marker here, LINE_SPLIT_XX_TAR nor LINE_SPLIT_XX_TARn", "no marker here, LINE_SPLIT_XX_TAR nor LINE_SPLIT_XX_TARn"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(router::RestoreBackquotes(c.in), c.out) << c.in;
}

TEST_F(TemplateTest, StoredTextsWriteBackquotesAsTheMarker) {
  for (const StoredPage& page : router::local_tmpl::StoredPages()) {
    EXPECT_EQ(page.text.find('`'), std::string_view::npos) << page.name;
    EXPECT_TRUE(page.text.starts_with(kPragma)) << page.name;
  }
  const std::string users = Render("user_manager_html", [](auto&) {});
  // The rendered page has its backquotes back. The JavaScript ${...} inside them passes through
  // ctemplate unchanged because it is not a {{ }} marker.
  EXPECT_TRUE(Contains(users, "title: `编辑 - id:${data.ID} - name: ${util.escape(data.user_name)}`"));
}

TEST_F(TemplateTest, RefusedTextsStopStartUpAndKeepTheLoadedSet) {
  const struct {
    StoredPage page;
    std::string_view reason;
  } cases[] = {
      {{"unclosed_html", R"({{%AUTOESCAPE context="HTML"}}<p>{{#open}}x</p>)"}, "sections"},
      {{"unquoted_html", R"({{%AUTOESCAPE context="HTML"}}<form action={{url}}></form>)"},
       "quotes"},
      {{"plain_html", "<p>{{v}}</p>"}, "AUTOESCAPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page.name));
    // Each refused text is loaded alone, and the message must name both the page and the reason.
    const StoredPage pages[] = {c.page};
    try {
      router::LoadTemplates(pages);
      ADD_FAILURE() << "no StartupError";
    } catch (const initialize::StartupError& e) {
      EXPECT_TRUE(Contains(e.what(), c.page.name)) << e.what();
      EXPECT_TRUE(Contains(e.what(), c.reason)) << e.what();
    }
  }
  // Two pages with the same name are refused as well.
  const StoredPage twice[] = {{"a_html", kPragma}, {"a_html", kPragma}};
  EXPECT_THROW(router::LoadTemplates(twice), initialize::StartupError);

  // After every refusal the page loaded in SetUp still renders, so a refused load leaves the
  // previous set in place.
  ctemplate::TemplateDictionary dict("still");
  EXPECT_TRUE(Contains(RenderHTML("error_not_fund_html", dict), "访问错误"));
}

TEST_F(TemplateTest, SafeModifierPassesTextThroughAndUnknownNamesThrow) {
  const std::string probe = kPragma + "<p>{{v:x-safe}}</p><p>{{v}}</p>";
  const StoredPage pages[] = {{"probe_html", probe}};
  // This successful load replaces the whole set, so the stored index_html is gone afterwards.
  router::LoadTemplates(pages);
  ctemplate::TemplateDictionary dict("probe");
  dict.SetValue("v", "<b>x</b>");
  // The x-safe modifier writes the value raw, while the plain marker escapes it.
  EXPECT_EQ(RenderHTML("probe_html", dict), "<p><b>x</b></p><p>&lt;b&gt;x&lt;/b&gt;</p>");

  ctemplate::TemplateDictionary other("other");
  EXPECT_THROW(RenderHTML("index_html", other), std::invalid_argument);
}

}  // namespace
