#pragma once
#include <cstdint>

#include <boost/json/object.hpp>

#include "app/model/do/users.h"

namespace user_service {

/// The row that the user list and the group member list show for an account: exactly "ID",
/// "user_name", "user_nick_name", "user_real_name", "user_mail", "is_admin", "is_auth",
/// "is_delete", the three flags as "是" or "否". `id` goes under "ID" (the account's ID in
/// the user list, the membership's in the member list). Pure; safe from any thread.
boost::json::object UserSummaryRow(std::uint64_t id, const model::Users& user);

}  // namespace user_service
