#pragma once
#include "http/context.h"

// The home page: the administration frame in which every other page opens.
// Stateless; safe from any thread.
namespace index_view {

/// GET "/" (behind the sign-in guard for pages): renders "index_html" for the signed-in
/// user of the session, with the administrator menus only for administrators.
void Home(http::Context& ctx);

}  // namespace index_view
