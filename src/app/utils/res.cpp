#include "app/utils/res.h"

#include <ctime>

#include <boost/json.hpp>
#include <ctemplate/template.h>

#include "app/router/template_registry.h"
#include "base/time_text.h"

namespace utils {
namespace {

void WriteEnvelope(http::Context& ctx, boost::json::object envelope) {
  envelope["time"] = base::LocalTimeText("%Y-%m-%d %H:%M:%S");
  std::string body = boost::json::serialize(envelope);
  body.push_back('\n');
  ctx.Json(200, std::move(body));
}

// The envelope shares the payload's memory resource, so a large payload (a whole group tree
// built in an arena) moves in instead of being copied.
void Answer(http::Context& ctx, int code, std::string_view msg, boost::json::value data) {
  boost::json::object envelope(data.storage());
  envelope["code"] = code;
  envelope["msg"] = msg;
  envelope["data"] = std::move(data);
  WriteEnvelope(ctx, std::move(envelope));
}

}  // namespace

void RSuccess(http::Context& ctx, boost::json::value data) { Answer(ctx, 200, "", std::move(data)); }

void RPageSuccess(http::Context& ctx, std::int64_t count, boost::json::value rows) {
  boost::json::object envelope(rows.storage());
  envelope["code"] = 0;
  envelope["count"] = count;
  envelope["msg"] = "";
  envelope["data"] = std::move(rows);
  WriteEnvelope(ctx, std::move(envelope));
}

void RNotLogin(http::Context& ctx, std::string_view msg) { Answer(ctx, 201, msg, ""); }

void RNotPermission(http::Context& ctx) { Answer(ctx, 202, "您目前还没有权限访问哦", ""); }

void RError(http::Context& ctx, std::string_view msg) { Answer(ctx, -1, msg, ""); }

void RErrorBecause(http::Context& ctx, std::string_view msg, std::string_view reason) {
  Answer(ctx, -1, msg, boost::json::string(reason));
}

void RHTMLNotPermission(http::Context& ctx) {
  ctemplate::TemplateDictionary data("error_permission_html");
  ctx.Html(200, router::RenderHTML("error_permission_html", data));
}

}  // namespace utils
