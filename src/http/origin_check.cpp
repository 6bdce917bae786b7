#include "http/origin_check.h"

#include <optional>
#include <string>

namespace http {
namespace {

/// Host and port of an authority ("example.com:8080", "[::1]"); port 0 when none is written.
struct Authority {
  std::string host;  // lower-case, brackets of an IPv6 literal kept
  unsigned port = 0;
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::optional<Authority> ParseAuthority(std::string_view text) {
  Authority out;
  std::string_view host = text;
  std::string_view port;
  if (text.starts_with('[')) {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close + 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    // Userinfo, paths, queries, blanks and control characters never belong in an origin's host.
    if (c == '@' || c == '/' || c == '?' || c == '#' || c == '\\' || static_cast<unsigned char>(c) <= ' ') return std::nullopt;
  }
  if (port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    out.port = out.port * 10 + static_cast<unsigned>(c - '0');
  }
  if (!port.empty() && (out.port == 0 || out.port > 65535)) return std::nullopt;
  out.host = Lower(host);
  return out;
}

// The Host header does not say which scheme the client used: behind a proxy that ends TLS
// this plain-HTTP server sees "https://..." origins. So an origin matches when its host is
// the Host header's and it names the port the request arrived at: the Host's explicit port,
// or, when the Host names none, the default port of the origin's own scheme.
bool SameOrigin(std::string_view origin, std::string_view host_header) {
  unsigned default_port;
  std::string_view rest;
  std::string scheme_end = Lower(origin.substr(0, 8));
  if (scheme_end.starts_with("http://")) {
    default_port = 80;
    rest = origin.substr(7);
  } else if (scheme_end.starts_with("https://")) {
    default_port = 443;
    rest = origin.substr(8);
  } else {
    return false;  // "null", another scheme, or no origin at all
  }
  auto from = ParseAuthority(rest);
  auto to = ParseAuthority(host_header);
  if (!from || !to || from->host != to->host) return false;
  unsigned origin_port = from->port ? from->port : default_port;
  unsigned arrived_at = to->port ? to->port : default_port;
  return origin_port == arrived_at;
}

}  // namespace

bool IsStateChanging(std::string_view method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

bool IsCrossOrigin(const Request& request) {
  bool has_origin = false;
  for (const auto& [name, value] : request.headers) {
    if (name != "origin") continue;
    has_origin = true;
    if (!SameOrigin(value, request.Header("host"))) return true;
  }
  if (has_origin) return false;
  std::string site = Lower(request.Header("sec-fetch-site"));
  return site == "cross-site" || site == "same-site";
}

void RefuseCrossOriginWrites(Context& ctx) {
  const Request& req = ctx.Req();
  if (!IsStateChanging(req.method) || !IsCrossOrigin(req)) return;
  ctx.Text(403, "text/plain; charset=utf-8", "403 cross-origin request refused");
  ctx.Abort();
}

}  // namespace http
