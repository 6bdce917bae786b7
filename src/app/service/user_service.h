#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/do/users.h"
#include "app/model/record_layer.h"

// Operations on accounts, groups, memberships, roles and assignments. They hold the rules;
// handlers only parse and answer. Every operation sees live rows only, reports what the
// database did as a model::DbResult, and throws global::DatabaseNotOpen without a database.
// Stateless; safe from any thread.
namespace user_service {

/// The live account whose user name equals `user_name` byte for byte.
std::pair<model::Users, model::DbResult> FindUserByUserName(std::string_view user_name);

/// Writes the non-empty ones of password, nickname, avatar, mail and real name (and the update
/// time) to the live account with `user.ID`. rows: 0 or 1.
model::DbResult UpdateUserByID(const model::Users& user);

}  // namespace user_service
