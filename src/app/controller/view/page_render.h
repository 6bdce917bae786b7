#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/record_layer.h"
#include "app/router/template_registry.h"
#include "http/context.h"

// What the page handlers of every view package share: answering with a rendered page, the
// not-found page, reading an integer query value and filling a page's choice lists.
// Stateless; safe from any thread.
namespace page_render {

/// Answers status 200 with the template `name` rendered from `data`.
void RenderPage(http::Context& ctx, std::string_view name, ctemplate::TemplateDictionary& data);

/// Answers status 200 with the template `name`, which reads no keys.
void RenderPage(http::Context& ctx, std::string_view name);

/// Answers with the not-found page: what a page shows when its query parameters are
/// missing or invalid.
void RenderNotFound(http::Context& ctx);

/// The integer query parameter `key`; absent, empty or not a decimal integer counts as 0.
std::int64_t IntQuery(const http::Context& ctx, std::string_view key);

/// One section dictionary of `list` per record read, the record's ID set on it as an
/// integer and the rest by `fill(section, record)`. A failed read is not reported: the
/// page's choice list then keeps only what the template offers around it.
template <class R, class Fill>
void AddChoices(ctemplate::TemplateDictionary& data, const char* list,
                const std::pair<std::vector<R>, model::DbResult>& read, Fill fill) {
  if (!read.second.Ok()) return;
  for (const R& record : read.first) {
    ctemplate::TemplateDictionary* choice = data.AddSectionDictionary(list);
    choice->SetIntValue("ID", static_cast<long>(record.ID));
    fill(*choice, record);
  }
}

/// The choice lists "roles" (ID, RoleName, RolePyName) and "users" (ID, UserName) of every
/// live role and account, in ascending ID order: what the forms that pick a role or a user
/// offer. A list whose read fails stays empty.
void AddRoleAndUserChoices(ctemplate::TemplateDictionary& data);

/// The choice list "users" of AddRoleAndUserChoices alone, for pages that pick an account.
void AddUserChoices(ctemplate::TemplateDictionary& data);

}  // namespace page_render
