/*
 * Keeps each request's session in one sealed cookie and works out from it who is signed in. A
 * middleware attaches a Session holding the raw cookie value. Values decodes that value through
 * the shared SessionCodec at first use. SetSession and ClearSessionUserInfo re-encode the map into
 * a single Set-Cookie header. Resolve turns the stored ticket into a live account once per request
 * and caches the result in Session::Found, so later calls reuse it. CreateSessionaStore must run
 * before requests arrive: without the store, Values stays empty and Resolve finds nobody.
 */
#include "app/utils/session.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>

#include <boost/json.hpp>
#include <openssl/crypto.h>

#include "app/global/ini.h"
#include "app/global/run_mode.h"
#include "app/global/sqlite.h"
#include "app/initialize/startup_error.h"
#include "app/model/record_layer.h"
#include "app/service/user_service.h"
#include "app/utils/session_codec.h"
#include "base/time_text.h"
#include "http/server.h"

namespace utils {
namespace {

// Lifetime the browser is told to keep the cookie (one day); the codec applies its own age limit
// when reading.
constexpr int kMaxAgeSeconds = 86400;
// Built once by CreateSessionaStore and only read afterwards; null until then.
std::unique_ptr<SessionCodec> g_store;

std::int64_t NowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Reads a key from the unnamed INI section and stops start-up unless it is exactly 32 bytes, the
// size SessionCodec demands.
std::string RequireKey(std::string_view name) {
  const std::string& value = global::INI().Section("").Key(name);
  if (value.size() != 32) {
    throw initialize::StartupError("配置文件：" + std::string(name) + "必须是32字节的密钥！");
  }
  return value;
}

// The value of the "tarnsession" cookie in a Cookie header, if the request sent one.
std::optional<std::string> CookieValue(std::string_view header) {
  // Walks the header one `;`-separated pair at a time. For example, `a=1; tarnsession="xyz"` skips
  // a=1, then strips the leading space and the quotes and yields xyz. Pairs without '=' or with
  // another name are skipped, and the first matching pair wins.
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

// Re-encodes the whole map with the current time and replaces any earlier Set-Cookie for this
// cookie, so saving twice in one request sends one cookie. When the map is too large to seal, it
// returns an error text and leaves the headers untouched.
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

// Keeps the lifetime callers rely on in step with the age at which Decode refuses a cookie.
static_assert(kSessionLifetimeSeconds == SessionCodec::kMaxAgeSeconds);

// What the session holds under "userLoginInfo": whose session it is, which one, and a tag
// that stays right only while the account's password and session epoch stay as they were.
struct Ticket {
  std::uint64_t user_id = 0;
  std::string session_id;
  std::string check;
};

// Sixteen random bytes, which give a 22-character base64 id (five full groups of four characters
// plus two for the last byte).
constexpr std::size_t kSessionIdBytes = 16;
// Purpose handed to Tag, so the check's MAC is keyed apart from MACs made over the cookie name.
constexpr std::string_view kCheckPurpose = "tarnsession check";

std::string TicketText(const Ticket& ticket) {
  boost::json::object object;
  object["user_id"] = ticket.user_id;
  object["session_id"] = ticket.session_id;
  object["check"] = ticket.check;
  return boost::json::serialize(object);
}

// Accepts only an object with a positive integer user_id and non-empty string session_id and
// check. A user_id parsed as a signed value is taken only when it is above zero.
std::optional<Ticket> ReadTicket(std::string_view text) {
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(text, ec);
  if (ec || !parsed.is_object()) return std::nullopt;
  const boost::json::object& object = parsed.get_object();
  const auto* id = object.if_contains("user_id");
  const auto* session_id = object.if_contains("session_id");
  const auto* check = object.if_contains("check");
  if (!id || !session_id || !check || !session_id->is_string() || !check->is_string()) return std::nullopt;
  Ticket ticket;
  if (id->is_uint64()) ticket.user_id = id->get_uint64();
  else if (id->is_int64() && id->get_int64() > 0) ticket.user_id = static_cast<std::uint64_t>(id->get_int64());
  else return std::nullopt;
  ticket.session_id = std::string(session_id->get_string());
  ticket.check = std::string(check->get_string());
  if (ticket.session_id.empty() || ticket.check.empty()) return std::nullopt;
  return ticket;
}

// Two numbers and then the password, which alone may hold any byte: one reading only.
std::string CheckOf(const model::Users& user) {
  // With ID 7, epoch 3 and password p:q, the tag covers "7:3:p:q"; the first two colons always end
  // the numbers, so a colon inside the password cannot shift the split.
  return g_store->Tag(kCheckPurpose,
                      std::to_string(user.ID) + ":" + std::to_string(user.SessionEpoch) + ":" + user.Password);
}

// The check of a cached account, worked out once per account record and thread: the record
// is immutable, and most requests of a thread come from the same few accounts.
const std::string& CheckOf(const std::shared_ptr<const user_service::SessionAccount>& account) {
  // Per-thread memo, recomputed when a different account record (compared by pointer, not content)
  // arrives or the store has been replaced.
  thread_local std::shared_ptr<const user_service::SessionAccount> memo_account;
  thread_local const SessionCodec* memo_store = nullptr;
  thread_local std::string memo_check;
  if (memo_account != account || memo_store != g_store.get()) {
    memo_check = CheckOf(account->user);
    memo_account = account;
    memo_store = g_store.get();
  }
  return memo_check;
}

bool SameText(std::string_view a, std::string_view b) {
  // Takes the same time wherever two equal-length strings differ; strings of different lengths are
  // unequal at once.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Looks the signed-in account up once per request: the ticket must name a live account, a
// session that was not signed out, and the account's password and epoch of its start.
SignedIn& Resolve(http::Context& ctx) {
  // The result is cached in the session, so only the first call does the lookup and every later
  // call returns it, even when it is empty.
  std::optional<SignedIn>& found = ctx.Session().Found();
  if (found) return *found;
  // Emplaced before any check, so each early return leaves the nobody record cached.
  found.emplace();
  auto stored = GetSession(ctx, kUserLoginInfoKey);
  if (!stored || !g_store) return *found;
  auto ticket = ReadTicket(*stored);
  if (!ticket) return *found;
  std::shared_ptr<const user_service::SessionAccount> account;
  try {
    account = user_service::FindSessionAccount(ticket->user_id);
  } catch (const global::DatabaseNotOpen&) {
    return *found;  // without a database no account can be signed in
  }
  // Refused when the account is gone, this session id was ended, or the check no longer matches
  // the current password and epoch.
  if (!account || account->IsEnded(ticket->session_id) || !SameText(CheckOf(account), ticket->check)) return *found;
  // The account as it is now, not as it was at sign-in, so flags and other fields are current.
  found->user = account->user;
  found->session_id = std::move(ticket->session_id);
  return *found;
}

}  // namespace

// Checks both keys before reset_password, so the first bad setting is the one reported; the store
// is replaced only after every check passes.
void CreateSessionaStore() {
  std::string hash_key = RequireKey("session_hash_key");
  std::string block_key = RequireKey("session_block_key");
  if (global::INI().Section("").Key("reset_password").empty()) {
    throw initialize::StartupError("配置文件：reset_password不能为空！");
  }
  g_store = std::make_unique<SessionCodec>(std::move(hash_key), std::move(block_key));
}

void RouterUseSession(http::Server& server) {
  // Runs for each request; a request without the cookie gets an empty session that can still be
  // saved.
  server.Use([](http::Context& ctx) {
    auto value = CookieValue(ctx.Req().Header("cookie"));
    ctx.AttachSession(value ? std::make_unique<Session>(std::move(*value)) : std::make_unique<Session>());
  });
}

std::map<std::string, std::string>& Session::Values() {
  // loaded_ is set before decoding, so a refused, expired or absent cookie yields the empty map
  // once and is not retried; refusals are logged to standard error.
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
  // The change stays in this request's map even when saving fails.
  ctx.Session().Values()[std::string(key)] = std::move(value);
  return SaveSession(ctx);
}

std::optional<std::string> GetSession(http::Context& ctx, std::string_view key) {
  auto& values = ctx.Session().Values();
  auto found = values.find(std::string(key));
  if (found == values.end()) return std::nullopt;
  // Returns a copy, so later changes to the map do not alter the result.
  return found->second;
}

void SetSessionUserInfo(http::Context& ctx, const model::Users& user) {
  Ticket ticket;
  ticket.user_id = user.ID;
  // A fresh random session id for each sign-in, so ending one session leaves the account's other
  // sessions alone.
  ticket.session_id = SessionCodec::RandomToken(kSessionIdBytes);
  ticket.check = CheckOf(user);
  // The sign-in is cached for this request only when the cookie was actually saved.
  if (SetSession(ctx, kUserLoginInfoKey, TicketText(ticket)).empty()) {
    ctx.Session().Found() = SignedIn{user, std::move(ticket.session_id)};
  }
}

model::Users GetSessionUserInfo(http::Context& ctx) {
  const SignedIn& found = Resolve(ctx);
  if (global::IsDebug()) {
    std::string shown = "<nil>";
    if (!found.session_id.empty()) {
      model::Users visible = found.user;
      // Password emptied in a copy, so the debug line never shows it while the returned record
      // keeps it.
      visible.Password.clear();
      shown = boost::json::serialize(model::ToJson(visible));
    }
    std::printf("通过session获取到的数据： %s\n", shown.c_str());
    std::fflush(stdout);
  }
  return found.user;
}

std::optional<SignedIn> GetSignedIn(http::Context& ctx) {
  const SignedIn& found = Resolve(ctx);
  // An empty session_id marks the nobody record, since ReadTicket refuses an empty id.
  if (found.session_id.empty()) return std::nullopt;
  return found;
}

void ClearSessionUserInfo(http::Context& ctx) {
  ctx.Session().Values().clear();
  // Resets the cached sign-in too, so later guards in this request see nobody; the save error is
  // ignored.
  ctx.Session().Found() = SignedIn{};
  SaveSession(ctx);
}

}  // namespace utils
