/*
 * Adds open cross-origin headers to requests whose Origin differs from their own Host, and ends
 * preflights here.
 */
#include "http/cors.h"

namespace http {

void CrossOriginLayer(Context& ctx) {
  const Request& req = ctx.Req();
  std::string_view origin = req.Header("origin");
  if (origin.empty()) return;
  std::string_view host = req.Header("host");
  if (origin == "http://" + std::string(host) || origin == "https://" + std::string(host)) return;

  if (req.method == "OPTIONS") {
    ctx.AddHeader("Access-Control-Allow-Origin", "*");
    ctx.AddHeader("Access-Control-Allow-Methods", "GET,POST,PUT,PATCH,DELETE,HEAD,OPTIONS");
    ctx.AddHeader("Access-Control-Allow-Headers", "Origin,Content-Length,Content-Type");
    ctx.AddHeader("Access-Control-Max-Age", "43200");
    // An empty 204 answers the preflight, and Abort keeps every later guard and the handler from
    // running.
    ctx.Text(204, "", "");
    ctx.Abort();
    return;
  }
  ctx.AddHeader("Access-Control-Allow-Origin", "*");
}

}  // namespace http
