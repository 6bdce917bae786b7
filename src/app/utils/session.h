#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/do/users.h"
#include "http/context.h"

namespace http {
class Server;
}

namespace utils {

/// Name of the cookie that carries the whole session.
inline constexpr std::string_view kSessionCookieName = "tarnsession";
/// Key under which the signed-in user's record is kept.
inline constexpr std::string_view kUserLoginInfoKey = "userLoginInfo";

/// Builds the cookie store from `session_hash_key` and `session_block_key` (each exactly
/// 32 bytes) and checks `reset_password` is set; throws initialize::StartupError naming the
/// key otherwise. Call once at start-up; the store is read-only afterwards.
void CreateSessionaStore();

/// Installs the session layer: every request gets a session that is decoded from its
/// "tarnsession" cookie at first use, at most once.
void RouterUseSession(http::Server& server);

/// The signed-in account of a request as the session functions found it: looked up once per
/// request and kept here, so the guards and the handler see the same account.
struct SignedIn {
  model::Users user;        // the empty record when nobody is signed in
  std::string session_id;   // the session's random id ("" when nobody is signed in)
};

/// One request's session map. Decoded lazily from the cookie value the request carried;
/// belongs to one request, not shared between threads.
class Session {
 public:
  Session() = default;
  explicit Session(std::string cookie_value) : cookie_value_(std::move(cookie_value)), has_cookie_(true) {}

  std::map<std::string, std::string>& Values();
  /// The signed-in account once the session functions have looked it up, else nullopt.
  std::optional<SignedIn>& Found() { return found_; }

 private:
  std::string cookie_value_;
  bool has_cookie_ = false;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
  std::optional<SignedIn> found_;
};

/// How long after its writing a cookie is accepted (30 days): a signed-out session must be
/// remembered that long for its copies to stay refused.
inline constexpr std::int64_t kSessionLifetimeSeconds = 2592000;

/// Sets one value and saves the whole session into a Set-Cookie header of the answer.
/// Returns the saving error ("" when saved); a session too large for a cookie is not saved.
std::string SetSession(http::Context& ctx, std::string_view key, std::string value);
/// The value under key, or nullopt.
std::optional<std::string> GetSession(http::Context& ctx, std::string_view key);

// The signed-in user. The cookie carries no account data and no password: under
// "userLoginInfo" it holds the account's ID, a random session id and a tag of the account's
// ID, session epoch and password. The account itself is read as it is now
// (user_service::FindSessionAccount), so a request is signed in only while that account is
// live, the session was not signed out, and neither the password nor the session epoch has
// changed since the session began; flags and every other field are always current.

/// Starts a new session for `user` (as read from the database, session epoch included) and
/// stores it under "userLoginInfo"; errors are ignored. The request counts as signed in as
/// `user` from here on.
void SetSessionUserInfo(http::Context& ctx, const model::Users& user);
/// The signed-in user as the account is now (password included, for the svn calls), or the
/// empty record when nobody is signed in. In debug mode writes the account (its password
/// emptied), or "<nil>", to standard output first.
model::Users GetSessionUserInfo(http::Context& ctx);
/// The signed-in user and the session's id; nullopt when nobody is signed in.
std::optional<SignedIn> GetSignedIn(http::Context& ctx);
/// Empties the session map and saves it (the cookie stays, holding an empty map).
void ClearSessionUserInfo(http::Context& ctx);

}  // namespace utils
