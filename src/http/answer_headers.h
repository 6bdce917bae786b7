#pragma once
#include <boost/beast/http/fields.hpp>

namespace http {

/// Adds what every answer carries: `X-Content-Type-Options: nosniff` (a browser never takes
/// a JSON or text answer for a script or page), and a frame policy that lets only this
/// origin's own pages frame it (the pages show their content in a same-origin frame;
/// `X-Frame-Options` for older browsers, CSP `frame-ancestors` for current ones). Answers
/// that are not static files may carry account data and are never stored by a browser or
/// proxy (`Cache-Control: no-store`). A header the answer already has is kept. Stateless.
void AddAnswerHeaders(boost::beast::http::fields& fields, bool static_file);

}  // namespace http
