// libFuzzer target: how handlers read their input. The first line of the input is the query
// string, the rest the body; every reader must give a value (or nothing) for any bytes, and a
// record read from a body must write back as JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/json/serialize.hpp>

#include "app/controller/request_params.h"
#include "app/model/do/groups.h"
#include "app/model/do/project_users.h"
#include "app/model/do/repos.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/users.h"
#include "app/model/vo/update_user_is_info.h"

namespace {

template <class R>
void ReadBack(const http::Context& ctx) {
  R record = controller::ReadJsonRecord<R>(ctx);
  (void)boost::json::serialize(model::ToJson(record));
  if (auto object = controller::ReadJsonObjectRecord<R>(ctx)) (void)boost::json::serialize(model::ToJson(*object));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  http::Request request;
  request.method = "POST";
  request.query = std::string(input.substr(0, newline));
  request.target = "/api/fuzz?" + request.query;
  request.path = "/api/fuzz";
  if (newline != std::string_view::npos) request.body = std::string(input.substr(newline + 1));
  http::Context ctx(std::move(request));

  (void)controller::ReadPageForm(ctx);
  (void)controller::ReadIdQuery(ctx);
  (void)controller::ParseDecimal(ctx.Req().query);
  (void)controller::ReadRemovalId(ctx);
  if (auto body = controller::ReadJsonBody(ctx)) (void)controller::StringMember(*body, "username");
  ReadBack<model::Users>(ctx);
  ReadBack<model::Groups>(ctx);
  ReadBack<model::RoleGroupUser>(ctx);
  ReadBack<model::Repos>(ctx);
  ReadBack<model::ProjectUsers>(ctx);
  ReadBack<model::UpdateUserIsInfo>(ctx);
  return 0;
}
