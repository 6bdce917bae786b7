#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "app/model/record_json.h"
#include "app/model/vo/page_form.h"
#include "http/context.h"

namespace controller {

// How handlers read their input. Unreadable values never stop a handler: they read as
// zero or empty and the operation decides.

/// A decimal whole number with optional sign ("12", "-3", "+4"); nullopt for anything else.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

/// The paging form from the query: "page" then "limit"; absent or empty counts as 0, and a
/// value that is not a whole number stops the reading there (it and the ones after stay 0).
model::PageForm ReadPageForm(const http::Context& ctx);

/// The query value "id" as a record number, after the "-1" check: nullopt when "id" is absent
/// or exactly "-1" (the caller answers "参数传递错误"); a value that is not a number reads as 0.
std::optional<std::int64_t> ReadIdQuery(const http::Context& ctx);

/// The request body parsed as JSON whatever its declared content type; nullopt when it is not JSON.
std::optional<boost::json::value> ReadJsonBody(const http::Context& ctx);

/// The "id" of a removal body, read as a JSON object of whole numbers: nullopt when the body
/// has no key "id"; a value that is not a whole JSON number counts as 0.
std::optional<std::int64_t> ReadRemovalId(const http::Context& ctx);

/// A record read from the JSON body by its JSON names (model::FromJson): fields that are
/// missing or cannot be read (a bare number for a quoted field, a body that is not JSON)
/// stay zero or empty, and the others are read all the same.
template <class R>
R ReadJsonRecord(const http::Context& ctx) {
  R record{};
  if (auto body = ReadJsonBody(ctx)) model::FromJson(*body, record);
  return record;
}

/// Like ReadJsonRecord, for saves that must not run on a body that is no JSON object at all
/// (a save of nothing would store an empty record): nullopt then.
template <class R>
std::optional<R> ReadJsonObjectRecord(const http::Context& ctx) {
  auto body = ReadJsonBody(ctx);
  if (!body || !body->is_object()) return std::nullopt;
  R record{};
  model::FromJson(*body, record);
  return record;
}

/// A JSON object's string member, or "" when it is absent or not a string.
std::string StringMember(const boost::json::value& body, std::string_view key);

}  // namespace controller
