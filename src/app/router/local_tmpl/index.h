#pragma once
#include <span>
#include <string_view>

namespace router::local_tmpl {

/// One page text shipped inside the program, under its template name (ending in
/// "_html"). Backquotes in its scripts are written as the marker "LINE_SPLIT_XX_TARN".
struct StoredPage {
  std::string_view name;
  std::string_view text;
};

/// Every stored page text, in registration order. The texts are static; the span stays
/// valid for the life of the process. Safe for concurrent use.
std::span<const StoredPage> StoredPages();

}  // namespace router::local_tmpl
