#pragma once
#include <cstdint>

namespace model {

/// The paging form of the paged lists, read from the query keys "page" and "limit" by
/// the handlers. A plain value; not shared.
struct PageForm {
  std::int64_t PageNum = 0;
  std::int64_t Limit = 0;
};

}  // namespace model
