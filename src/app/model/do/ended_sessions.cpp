/*
 * Describes the ended_sessions table: a unique session id, then the user and expiry time, both
 * indexed.
 */
#include "app/model/do/ended_sessions.h"

namespace model {

const FieldTable<EndedSessions>& EndedSessions::Fields() {
  // Built on the first call and returned by reference afterwards; concurrent first calls wait for
  // that one build.
  static const FieldTable<EndedSessions> table = TableFields<EndedSessions>({
      {"session_id", "session_id", &EndedSessions::SessionId, "text", kUnique},
      {"user_id", "user_id", &EndedSessions::UserId, "integer", kIndexed},
      {"expires_at", "expires_at", &EndedSessions::ExpiresAt, "integer", kIndexed},
  });
  return table;
}

}  // namespace model
