#include "app/utils/session.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>

#include <boost/json.hpp>

#include "app/global/ini.h"
#include "app/global/run_mode.h"
#include "app/initialize/startup_error.h"
#include "app/model/record_layer.h"
#include "app/utils/session_codec.h"
#include "base/time_text.h"
#include "http/server.h"

namespace utils {
namespace {

constexpr int kMaxAgeSeconds = 86400;
std::unique_ptr<SessionCodec> g_store;

std::int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string RequireKey(std::string_view name) {
  const std::string& value = global::INI().Section("").Key(name);
  if (value.size() != 32) {
    throw initialize::StartupError("配置文件：" + std::string(name) + "必须是32字节的密钥！");
  }
  return value;
}

// The value of the "tarnsession" cookie in a Cookie header, if the request sent one.
std::optional<std::string> CookieValue(std::string_view header) {
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view pair = header.substr(0, semi);
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != kSessionCookieName) continue;
    std::string_view value = pair.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string SaveSession(http::Context& ctx) {
  auto& values = ctx.Session().Values();
  std::int64_t now = NowUnix();
  auto encoded = g_store->Encode(kSessionCookieName, values, now);
  if (!encoded) return "securecookie: the value is too long";
  auto& headers = ctx.Res().headers;
  std::erase_if(headers, [](const auto& header) {
    return header.first == "Set-Cookie" && header.second.starts_with(std::string(kSessionCookieName) + "=");
  });
  ctx.AddHeader("Set-Cookie", std::string(kSessionCookieName) + "=" + *encoded + "; Path=/; Expires=" +
                                  base::HttpDate(now + kMaxAgeSeconds) + "; Max-Age=" + std::to_string(kMaxAgeSeconds) +
                                  "; HttpOnly; SameSite=Lax");
  return "";
}

}  // namespace

void CreateSessionaStore() {
  std::string hash_key = RequireKey("session_hash_key");
  std::string block_key = RequireKey("session_block_key");
  if (global::INI().Section("").Key("reset_password").empty()) {
    throw initialize::StartupError("配置文件：reset_password不能为空！");
  }
  g_store = std::make_unique<SessionCodec>(std::move(hash_key), std::move(block_key));
}

void RouterUseSession(http::Server& server) {
  server.Use([](http::Context& ctx) {
    auto value = CookieValue(ctx.Req().Header("cookie"));
    ctx.AttachSession(value ? std::make_unique<Session>(std::move(*value)) : std::make_unique<Session>());
  });
}

std::map<std::string, std::string>& Session::Values() {
  if (!loaded_) {
    loaded_ = true;
    if (has_cookie_ && g_store) {
      std::string error;
      auto decoded = g_store->Decode(kSessionCookieName, cookie_value_, NowUnix(), &error);
      if (decoded) {
        values_ = std::move(*decoded);
      } else {
        std::fprintf(stderr, "session: cookie %s refused: %s\n", std::string(kSessionCookieName).c_str(), error.c_str());
      }
    }
  }
  return values_;
}

std::string SetSession(http::Context& ctx, std::string_view key, std::string value) {
  ctx.Session().Values()[std::string(key)] = std::move(value);
  return SaveSession(ctx);
}

std::optional<std::string> GetSession(http::Context& ctx, std::string_view key) {
  auto& values = ctx.Session().Values();
  auto found = values.find(std::string(key));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

void SetSessionUserInfo(http::Context& ctx, const model::Users& user) {
  SetSession(ctx, kUserLoginInfoKey, boost::json::serialize(model::ToJson(user)));
}

model::Users GetSessionUserInfo(http::Context& ctx) {
  auto stored = GetSession(ctx, kUserLoginInfoKey);
  model::Users user;
  if (global::IsDebug()) {
    std::string shown = "<nil>";
    if (stored) {
      boost::system::error_code ec;
      auto parsed = boost::json::parse(*stored, ec);
      if (!ec && parsed.is_object() && parsed.as_object().contains("password")) {
        parsed.as_object()["password"] = "";
        shown = boost::json::serialize(parsed);
      } else {
        shown = "(unreadable)";  // never echo a text that might hold the password
      }
    }
    std::printf("通过session获取到的数据： %s\n", shown.c_str());
    std::fflush(stdout);
  }
  if (!stored) return user;
  boost::system::error_code ec;
  auto parsed = boost::json::parse(*stored, ec);
  if (!ec) model::FromJson(parsed, user);
  return user;
}

void ClearSessionUserInfo(http::Context& ctx) {
  ctx.Session().Values().clear();
  SaveSession(ctx);
}

}  // namespace utils
