#pragma once
#include <cstdint>
#include <functional>

#include "app/model/record_sql.h"

namespace user_service {

/// Runs `write`, a statement that sets the password of account `id`, and when it changed the
/// row ends every session of the account (EndAllSessions), all in one write transaction: a
/// new password and the end of the sessions that knew the old one are seen together or not at
/// all. Returns the result of `write`, or the failure of the transaction. Safe from any thread.
model::DbResult ChangingPassword(std::uint64_t id, const std::function<model::DbResult()>& write);

}  // namespace user_service
