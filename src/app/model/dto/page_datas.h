#pragma once
#include <cstdint>

#include <boost/json/value.hpp>

namespace model {

/// One page of a paged list, handed from a list operation to the handler that answers
/// with the page envelope. `Datas` is the page's rows in their JSON form: an array, or
/// null where a list answers an empty page as null. Never written as JSON itself.
/// A plain value; not shared between threads.
struct PageDatas {
  std::int64_t Count = 0;
  boost::json::value Datas;
  std::int64_t PageNum = 0;
  std::int64_t PageLimit = 0;
};

}  // namespace model
