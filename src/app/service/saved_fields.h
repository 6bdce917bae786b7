#pragma once
#include "app/model/do/base_record.h"

namespace user_service {

/// A record read from a request body, as a save may write it: the creation, update and
/// deletion times are the database's business, so any the body carried are dropped (a
/// "DeletedAt" in a save body would otherwise hide the row). The ID stays. Pure.
template <class R>
R SavedFields(R record) {
  record.CreatedAt = {};
  record.UpdatedAt = {};
  record.DeletedAt.reset();
  return record;
}

}  // namespace user_service
