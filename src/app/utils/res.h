#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "http/context.h"

namespace utils {

// The answer functions. Every JSON answer goes through these: HTTP status 200, the envelope
// {"code","msg","data","time"} (or {"code","count","msg","data","time"} for a page), one
// trailing line feed, `<` `>` `&` written as they are. None of them stops the chain; a guard
// that answers aborts the chain itself.

void RSuccess(http::Context& ctx, boost::json::value data);
void RPageSuccess(http::Context& ctx, std::int64_t count, boost::json::value rows);
void RNotLogin(http::Context& ctx, std::string_view msg);
void RNotPermission(http::Context& ctx);
void RError(http::Context& ctx, std::string_view msg);
/// RError whose data is `reason`: why the operation failed, for an administrator to read
/// beside the fixed message (never a secret).
void RErrorBecause(http::Context& ctx, std::string_view msg, std::string_view reason);
/// Answers with the permission error page instead of JSON.
void RHTMLNotPermission(http::Context& ctx);

/// Appends the data of an answer to `out` as JSON text; returns false to abandon the answer.
using DataWriter = std::function<bool(std::string& out)>;
/// RSuccess and RPageSuccess for data too large to build as JSON values and then copy (the
/// whole user list, a group tree of any depth): `write` appends the data's JSON text straight
/// into the body, after the envelope's opening. When `write` returns false nothing is answered
/// and the result is false, so the caller can answer its failure instead. A large body's
/// scraps go back to the system before it is sent.
bool RSuccessWith(http::Context& ctx, const DataWriter& write);
bool RPageSuccessWith(http::Context& ctx, std::int64_t count, const DataWriter& write);

}  // namespace utils
