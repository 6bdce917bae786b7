/*
 * Adds the shared security and caching headers to an answer, each only when the fields do not
 * already carry that name, so a value a handler set itself is kept.
 */
#include "http/answer_headers.h"

namespace http {
namespace {

// Name is either a header name text or a Beast field enum; fields::find and fields::set accept
// both.
template <class Name>
void SetIfAbsent(boost::beast::http::fields& fields, Name name, std::string_view value) {
  if (fields.find(name) == fields.end()) fields.set(name, value);
}

}  // namespace

void AddAnswerHeaders(boost::beast::http::fields& fields, bool static_file) {
  namespace bhttp = boost::beast::http;
  SetIfAbsent(fields, "X-Content-Type-Options", "nosniff");
  SetIfAbsent(fields, bhttp::field::x_frame_options, "SAMEORIGIN");
  SetIfAbsent(fields, "Content-Security-Policy", "frame-ancestors 'self'");
  if (!static_file) SetIfAbsent(fields, bhttp::field::cache_control, "no-store");
}

}  // namespace http
