#pragma once
#include <cstdint>
#include <string_view>

#include "app/router/template_registry.h"
#include "http/context.h"

// What the page handlers of users_view share. Internal to the view handlers.
namespace users_view::detail {

/// Answers status 200 with the template `name` rendered from `data`.
void RenderPage(http::Context& ctx, std::string_view name, ctemplate::TemplateDictionary& data);

/// Answers status 200 with the template `name`, which reads no keys.
void RenderPage(http::Context& ctx, std::string_view name);

/// Answers with the not-found page: what a page shows when its query parameters are
/// missing or invalid.
void RenderNotFound(http::Context& ctx);

/// The integer query parameter `key`; absent, empty or not a decimal integer counts as 0.
std::int64_t IntQuery(const http::Context& ctx, std::string_view key);

}  // namespace users_view::detail
