#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/model/do/base_record.h"

namespace model {

/// A session that was signed out, kept until every cookie that could carry it has expired,
/// so that a copied cookie cannot be replayed. A plain value; not shared between threads.
struct EndedSessions : BaseRecord {
  std::string SessionId;   // the random id the session's cookie carries
  std::uint64_t UserId = 0;
  std::int64_t ExpiresAt = 0;  // seconds since the epoch; the row may go after this

  static constexpr std::string_view kTableName = "ended_sessions";
  static const FieldTable<EndedSessions>& Fields();
};

}  // namespace model
