#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "app/model/record_layer.h"

namespace user_service {

/// The rows a paged list skips for page `page` of `limit` rows: (page - 1) * limit, or 0 when
/// that is 0 or negative (page 1, 0 or less; a negative limit). Saturates instead of
/// overflowing, so an absurd page is simply past the end. Pure; safe from any thread.
inline std::int64_t PageOffset(std::int64_t page, std::int64_t limit) {
  if (page <= 1 || limit <= 0) return 0;
  std::int64_t offset = 0;
  if (__builtin_mul_overflow(page - 1, limit, &offset)) return std::numeric_limits<std::int64_t>::max();
  return offset;
}

/// One page of a table list: `count` gets the number of live rows (a failed count leaves it 0,
/// which the lists do not report), `rows` the live rows of page `page` of `limit` in ascending
/// ID order. Returns the result of the page read.
template <model::TableRecord R>
model::DbResult ReadPage(std::int64_t page, std::int64_t limit, std::int64_t& count, std::vector<R>& rows) {
  model::Table<R>().Count(count);
  return model::Table<R>().Order("id").Offset(PageOffset(page, limit)).Limit(limit).Find(rows);
}

}  // namespace user_service
