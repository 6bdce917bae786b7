#pragma once
#include <cstdint>
#include <limits>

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

}  // namespace user_service
