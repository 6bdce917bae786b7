#pragma once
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

/// One request's session map. Decoded lazily from the cookie value the request carried;
/// belongs to one request, not shared between threads.
class Session {
 public:
  Session() = default;
  explicit Session(std::string cookie_value) : cookie_value_(std::move(cookie_value)), has_cookie_(true) {}

  std::map<std::string, std::string>& Values();

 private:
  std::string cookie_value_;
  bool has_cookie_ = false;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
};

/// Sets one value and saves the whole session into a Set-Cookie header of the answer.
/// Returns the saving error ("" when saved); a session too large for a cookie is not saved.
std::string SetSession(http::Context& ctx, std::string_view key, std::string value);
/// The value under key, or nullopt.
std::optional<std::string> GetSession(http::Context& ctx, std::string_view key);
/// Stores the record's JSON form under "userLoginInfo"; errors are ignored.
void SetSessionUserInfo(http::Context& ctx, const model::Users& user);
/// The signed-in user, or the empty record when nobody is signed in. In debug mode writes the
/// stored text (its password emptied) to standard output first.
model::Users GetSessionUserInfo(http::Context& ctx);
/// Empties the session map and saves it (the cookie stays, holding an empty map).
void ClearSessionUserInfo(http::Context& ctx);

}  // namespace utils
