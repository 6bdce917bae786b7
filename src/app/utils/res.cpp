#include "app/utils/res.h"

#include <malloc.h>

#include <ctime>

#include <boost/json.hpp>
#include <ctemplate/template.h>

#include "app/router/template_registry.h"
#include "base/time_text.h"

namespace utils {
namespace {

std::string TimeText() { return base::LocalTimeText("%Y-%m-%d %H:%M:%S"); }

void WriteEnvelope(http::Context& ctx, boost::json::object envelope) {
  envelope["time"] = TimeText();
  std::string body = boost::json::serialize(envelope);
  body.push_back('\n');
  ctx.Json(200, std::move(body));
}

// Answers above this size leave enough freed memory behind on the worker thread's heap to be
// worth handing back at once.
constexpr std::size_t kLargeAnswer = 8 * 1024 * 1024;

// `opening` is the envelope up to the data's key; "time" follows the data, as in
// WriteEnvelope.
bool WriteEnvelopeWith(http::Context& ctx, std::string opening, const DataWriter& write) {
  std::string body = std::move(opening);
  if (!write(body)) return false;
  body += ",\"time\":";
  body += boost::json::serialize(boost::json::value(TimeText()));
  body += "}\n";
  const bool large = body.size() >= kLargeAnswer;
  ctx.Json(200, std::move(body));
  if (large) malloc_trim(0);
  return true;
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

bool RSuccessWith(http::Context& ctx, const DataWriter& write) {
  return WriteEnvelopeWith(ctx, "{\"code\":200,\"msg\":\"\",\"data\":", write);
}

bool RPageSuccessWith(http::Context& ctx, std::int64_t count, const DataWriter& write) {
  return WriteEnvelopeWith(ctx, "{\"code\":0,\"count\":" + std::to_string(count) + ",\"msg\":\"\",\"data\":", write);
}

void RErrorBecause(http::Context& ctx, std::string_view msg, std::string_view reason) {
  Answer(ctx, -1, msg, boost::json::string(reason));
}

void RHTMLNotPermission(http::Context& ctx) {
  ctemplate::TemplateDictionary data("error_permission_html");
  ctx.Html(200, router::RenderHTML("error_permission_html", data));
}

}  // namespace utils
