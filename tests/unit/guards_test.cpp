// The four guards against the three kinds of caller, driven straight through a Context.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/global/ini.h"
#include "app/middleware/user_login.h"
#include "app/model/do/ended_sessions.h"
#include "app/model/record_layer.h"
#include "app/router/template_registry.h"
#include "app/utils/session.h"
#include "http/context.h"
#include "temp_database.h"

namespace {

class GuardsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The INI, with 32-character session keys, is installed before
  // the session store and templates are set up, and that order is kept.
  static void SetUpTestSuite() {
    global::SetINI(global::IniFile::Parse(
        "session_hash_key = " + std::string(32, 'h') + "\nsession_block_key = " + std::string(32, 'b') +
        "\nreset_password = r\n"));
    utils::CreateSessionaStore();
    router::LoadHTML_LOCAL();
  }

  // db_ is a member, so gtest builds one per test before SetUp runs. Every test then migrates both
  // tables into its own database.
  void SetUp() override {
    ASSERT_TRUE(model::Migrate<model::Users>().Ok());
    ASSERT_TRUE(model::Migrate<model::EndedSessions>().Ok());
  }

  // Stores `user` and answers it as read back (its ID and session epoch included).
  static model::Users Stored(model::Users user) {
    // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions returning
    // void, and this one returns the stored row.
    EXPECT_TRUE(model::Create(user).Ok());
    model::Users read;
    // The row is reread by ID so that fields filled in on storing are present in the copy handed
    // back.
    EXPECT_TRUE(model::Table<model::Users>().Where("id = ?", user.ID).First(read).Ok());
    return read;
  }

  // A cookie value carrying a session of `user`, or "" for a visitor.
  static std::string CookieFor(const model::Users* user) {
    // A visitor gets no cookie, which RequestWith turns into a default-constructed Session rather
    // than one parsed from text.
    if (!user) return "";
    // SetSessionUserInfo writes the session into the response headers, and the code reads the
    // first header's value back from there.
    http::Context writer(http::Request{});
    utils::SetSessionUserInfo(writer, *user);
    // The value is cut after the first '=' and before the first ';'. So "name=abc; Path=/" yields
    // "abc", which is the form the utils::Session constructor is fed in RequestWith.
    const std::string& header = writer.Res().headers.at(0).second;
    std::string value = header.substr(header.find('=') + 1);
    return value.substr(0, value.find(';'));
  }

  static std::unique_ptr<http::Context> RequestWith(const std::string& cookie, std::string path) {
    http::Request request;
    request.method = "GET";
    request.path = std::move(path);
    auto ctx = std::make_unique<http::Context>(std::move(request));
    // An empty cookie means a fresh, empty session; any other text is handed to the Session
    // constructor to decode.
    ctx->AttachSession(cookie.empty() ? std::make_unique<utils::Session>() : std::make_unique<utils::Session>(cookie));
    return ctx;
  }

  static std::unique_ptr<http::Context> RequestAs(const model::Users* user, std::string path) {
    return RequestWith(CookieFor(user), std::move(path));
  }

  testing_support::TempDatabase db_;
};

// One row per guard and caller. status and body_part are only checked when passes is false, so
// passing rows leave them as 0 and "".
struct GuardCase {
  const char* name;
  void (*guard)(http::Context&);
  int caller;  // 0 visitor, 1 signed-in user, 2 administrator
  bool passes;
  int status;
  const char* body_part;  // a piece of the answer when the guard answers
};

TEST_F(GuardsTest, EachGuardPassesOrAnswersByCaller) {
  model::Users account;
  account.UserName = "dev";
  account.Password = "pw";
  const model::Users user = Stored(account);
  account.UserName = "boss";
  account.IsAdmin = true;
  const model::Users admin = Stored(account);
  // Indexed by GuardCase::caller, so the three kinds of caller map to slots 0, 1 and 2.
  const model::Users* callers[] = {nullptr, &user, &admin};

  const GuardCase cases[] = {
      {"html sign-in, visitor", middleware::LoginAuthHTMLMiddleware, 0, false, 302, ""},
      {"html sign-in, user", middleware::LoginAuthHTMLMiddleware, 1, true, 0, ""},
      {"json sign-in, visitor", middleware::LoginAuthJSONMiddleware, 0, false, 200, "\"code\":201,\"msg\":\"用户未登录\""},
      {"json sign-in, user", middleware::LoginAuthJSONMiddleware, 1, true, 0, ""},
      {"html admin, visitor", middleware::LoginCheckAdminMiddleware, 0, false, 200, "你目前还没有权限访问哦"},
      {"html admin, user", middleware::LoginCheckAdminMiddleware, 1, false, 200, "你目前还没有权限访问哦"},
      {"html admin, admin", middleware::LoginCheckAdminMiddleware, 2, true, 0, ""},
      {"json admin, visitor", middleware::LoginCheckJSONAdminMiddleware, 0, false, 200,
       "\"code\":202,\"msg\":\"您目前还没有权限访问哦\""},
      {"json admin, user", middleware::LoginCheckJSONAdminMiddleware, 1, false, 200,
       "\"code\":202,\"msg\":\"您目前还没有权限访问哦\""},
      {"json admin, admin", middleware::LoginCheckJSONAdminMiddleware, 2, true, 0, ""},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same path; only the HTML sign-in guard puts it into its redirect.
    auto ctx = RequestAs(callers[c.caller], "/repos/repos_list");
    c.guard(*ctx);
    // A guard that lets the request through neither aborts nor writes a response. One that refuses
    // does both.
    EXPECT_EQ(!ctx->Aborted(), c.passes);
    EXPECT_EQ(ctx->Res().written, !c.passes);
    if (c.passes) continue;
    EXPECT_EQ(ctx->Res().status, c.status);
    // find("") returns 0, so rows with an empty body_part (the 302 redirect) check only the
    // status.
    EXPECT_NE(ctx->Res().body.find(c.body_part), std::string::npos) << ctx->Res().body;
  }
}

// The guards read the account as it is now: a cookie made before a change carries none of it.
TEST_F(GuardsTest, AnOldCookieGetsTheAccountsRightsOfNow) {
  model::Users account;
  account.UserName = "boss";
  account.Password = "pw";
  account.IsAdmin = true;
  const model::Users admin = Stored(account);
  const std::string cookie = CookieFor(&admin);
  auto passes = [&](void (*guard)(http::Context&)) {
    auto ctx = RequestWith(cookie, "/repos/repos_list");
    guard(*ctx);
    return !ctx->Aborted();
  };
  // The cookie was made while the account was an administrator, so the admin guard passes at
  // first.
  ASSERT_TRUE(passes(middleware::LoginCheckJSONAdminMiddleware));

  // Only the stored row changes, never the cookie. The admin guard now refuses, while plain
  // sign-in still passes.
  ASSERT_TRUE(model::Table<model::Users>().Where("id = ?", admin.ID).UpdateColumn("is_admin", false).Ok());
  EXPECT_FALSE(passes(middleware::LoginCheckJSONAdminMiddleware));
  EXPECT_TRUE(passes(middleware::LoginAuthJSONMiddleware));

  // Changing the stored password is enough to make the same cookie fail the sign-in guard.
  ASSERT_TRUE(model::Table<model::Users>().Where("id = ?", admin.ID).UpdateColumn("password", "new").Ok());
  EXPECT_FALSE(passes(middleware::LoginAuthJSONMiddleware));
}

TEST_F(GuardsTest, AnAccountGoneSignsItsSessionsOut) {
  model::Users account;
  account.UserName = "dev";
  const model::Users user = Stored(account);
  const std::string cookie = CookieFor(&user);
  auto ctx = RequestWith(cookie, "/");
  middleware::LoginAuthJSONMiddleware(*ctx);
  ASSERT_FALSE(ctx->Aborted());

  // With the row deleted, the same cookie that passed above is refused.
  ASSERT_TRUE(model::DeleteByID<model::Users>(user.ID).Ok());
  ctx = RequestWith(cookie, "/");
  middleware::LoginAuthJSONMiddleware(*ctx);
  EXPECT_TRUE(ctx->Aborted());
}

TEST_F(GuardsTest, SignInRedirectCarriesThePathOnly) {
  http::Request request;
  request.method = "GET";
  request.path = "/repos/look_file_content";
  // The query string is set so the test can show it is left out of the back= target.
  request.query = "id=3&path=/a";
  http::Context ctx(std::move(request));
  ctx.AttachSession(std::make_unique<utils::Session>());
  middleware::LoginAuthHTMLMiddleware(ctx);
  ASSERT_EQ(ctx.Res().status, 302);
  EXPECT_EQ(ctx.Res().headers.at(0).first, "Location");
  EXPECT_EQ(ctx.Res().headers.at(0).second, "/user/login?back=/repos/look_file_content");
}

}  // namespace
