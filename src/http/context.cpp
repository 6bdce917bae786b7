/*
 * Implements the request's lookups and the context's answer setters. Header and Query scan in
 * order and return the first match. The setters fill Response, and the session is made at first
 * use unless one was attached.
 */
#include "http/context.h"

#include "http/url_decode.h"

#include "app/utils/session.h"

namespace http {

Context::Context(Request request) : request_(std::move(request)) {}
Context::~Context() = default;

std::string_view Request::Header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

// Pairs are split on '&' and their names and values percent-decoded. A pair whose name or value
// fails to decode is skipped, so a later well-formed repeat of the key can still answer. A pair
// without '=' yields an empty value.
std::optional<std::string> Request::Query(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    auto name = PercentDecode(pair.substr(0, eq), true);
    if (!name || *name != key) continue;
    auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (value) return value;
  }
  return std::nullopt;
}

std::string Request::QueryOr(std::string_view key, std::string_view fallback) const {
  auto value = Query(key);
  return value ? *value : std::string(fallback);
}

void Context::Text(int status, std::string content_type, std::string body) {
  // A status set through Status wins: Status(400) followed by Json(200, ...) answers 400 with the
  // JSON body.
  if (!status_forced_) response_.status = status;
  response_.content_type = std::move(content_type);
  response_.body = std::move(body);
  response_.written = true;
}

// Unlike Text, this ignores a forced status. It appends Location rather than replacing it, and
// leaves no body or content type.
void Context::Redirect(int status, std::string location) {
  response_.status = status;
  response_.headers.emplace_back("Location", std::move(location));
  response_.content_type.clear();
  response_.body.clear();
  response_.written = true;
}

void Context::AddHeader(std::string name, std::string value) { response_.headers.emplace_back(std::move(name), std::move(value)); }

utils::Session& Context::Session() {
  // Without an attached session, a default-constructed Session is made on first use and kept for
  // the rest of the request.
  if (!session_) session_ = std::make_unique<utils::Session>();
  return *session_;
}

void Context::AttachSession(std::unique_ptr<utils::Session> session) { session_ = std::move(session); }

}  // namespace http
