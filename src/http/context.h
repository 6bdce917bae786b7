#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {
class Session;
}

namespace http {

/// One parsed HTTP request as the router and handlers see it. Built by the connection
/// before routing; read-only for the chain.
struct Request {
  std::string method;       // "GET", "POST", ...
  std::string target;       // path and query as sent
  std::string path;         // path only, not percent-decoded
  std::string query;        // raw query string, without "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::string remote_address;

  /// First header with this lower-case name, or "" when absent.
  std::string_view Header(std::string_view lower_name) const;
  /// The first value of a query key, percent-decoded; nullopt when the key is absent.
  std::optional<std::string> Query(std::string_view key) const;
  /// Like Query, with a default for an absent key.
  std::string QueryOr(std::string_view key, std::string_view fallback) const;
};

/// The answer under construction.
struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Set-Cookie
  std::string content_type;
  std::string body;
  bool written = false;  // a step has produced an answer
};

/// Per-request state handed to every step of a route's chain (guards, then the handler).
/// Belongs to one request and one thread at a time; not shared.
class Context {
 public:
  explicit Context(Request request);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  const Request& Req() const { return request_; }
  Response& Res() { return response_; }

  /// Stops the chain after the current step: no later guard or handler runs.
  void Abort() { aborted_ = true; }
  bool Aborted() const { return aborted_; }
  /// Runs the rest of the chain only after `delay`, holding no thread meanwhile (a timer on
  /// the connection's own thread waits). For steps of a route's chain.
  void Postpone(std::chrono::milliseconds delay) { postponed_ = delay; }
  /// The delay asked for by the step that just ran, and forgets it.
  std::chrono::milliseconds TakePostponement() { return std::exchange(postponed_, std::chrono::milliseconds(0)); }

  // Answers. Each replaces any earlier body; headers already added stay.
  void Text(int status, std::string content_type, std::string body);
  void Json(int status, std::string body) { Text(status, "application/json; charset=utf-8", std::move(body)); }
  void Html(int status, std::string body) { Text(status, "text/html; charset=utf-8", std::move(body)); }
  void Redirect(int status, std::string location);
  void AddHeader(std::string name, std::string value);
  /// Sets the status without writing a body (the sign-in handler marks an unreadable body 400
  /// before answering with its envelope).
  void Status(int status) { response_.status = status; status_forced_ = true; }
  bool StatusForced() const { return status_forced_; }

  /// The request's session, decoded from its cookie at first use (see utils/session.h).
  utils::Session& Session();
  void AttachSession(std::unique_ptr<utils::Session> session);

 private:
  Request request_;
  Response response_;
  bool aborted_ = false;
  bool status_forced_ = false;
  std::chrono::milliseconds postponed_{0};
  std::unique_ptr<utils::Session> session_;
};

/// A step of a chain: a guard or a handler.
using Step = std::function<void(Context&)>;

}  // namespace http
