/*
 * Turns query values and JSON bodies into numbers, strings and forms for the handlers.
 * ParseDecimal is the one number parser, which ReadPageForm and ReadIdQuery build on. The JSON
 * readers share ReadJsonBody, so a body that does not parse reads the same way everywhere.
 */
#include "app/controller/request_params.h"

#include <charconv>

#include <boost/json.hpp>

namespace controller {

std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  // Only one '+' is stripped, because from_chars takes '-' but not '+'; "++4" is then rejected
  // below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text or overflow gives nullopt: "12a" fails, and so does a number past the int64
  // range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

model::PageForm ReadPageForm(const http::Context& ctx) {
  model::PageForm form;
  // "page" is read before "limit", so with "page=x&limit=10" the break leaves both at the form's
  // defaults.
  for (auto [key, field] : {std::pair{"page", &form.PageNum}, std::pair{"limit", &form.Limit}}) {
    std::string text = ctx.Req().QueryOr(key, "");
    if (text.empty()) continue;
    auto value = ParseDecimal(text);
    if (!value) break;
    *field = *value;
  }
  return form;
}

std::optional<std::int64_t> ReadIdQuery(const http::Context& ctx) {
  std::string id = ctx.Req().QueryOr("id", "-1");
  // Only the exact text "-1" means absent; "-01" parses as the number -1.
  if (id == "-1") return std::nullopt;
  return ParseDecimal(id).value_or(0);
}

std::optional<boost::json::value> ReadJsonBody(const http::Context& ctx) {
  boost::system::error_code ec;
  // Parsed whatever the content type; an empty body is a parse error and gives nullopt.
  boost::json::value body = boost::json::parse(ctx.Req().body, ec);
  if (ec) return std::nullopt;
  return body;
}

std::optional<std::int64_t> ReadRemovalId(const http::Context& ctx) {
  auto body = ReadJsonBody(ctx);
  if (!body || !body->is_object()) return std::nullopt;
  const boost::json::value* id = body->as_object().if_contains("id");
  if (!id) return std::nullopt;
  if (id->is_int64()) return id->as_int64();
  if (id->is_uint64() && id->as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(id->as_uint64());
  // A string, a fraction or a number above INT64_MAX counts as 0.
  return 0;
}

std::string StringMember(const boost::json::value& body, std::string_view key) {
  if (!body.is_object()) return "";
  // The key must match exactly, letter case included.
  const boost::json::value* member = body.as_object().if_contains(key);
  if (!member || !member->is_string()) return "";
  return std::string(member->as_string());
}

}  // namespace controller
