#pragma once
#include <optional>

#include "app/model/do/repos.h"
#include "http/context.h"

// What several repository handlers read from a query. Stateless; safe from any thread.
namespace repos_api {

/// The live root named by the query "id"; nullopt after answering the failure, with the
/// sync's text for a missing or unknown root ("参数传递错误"), or "获取数据失败！" when the
/// database could not be read.
std::optional<model::Repos> RootFromQuery(http::Context& ctx);

}  // namespace repos_api
