#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Line differences between two texts, for showing what a change of a file would do. Pure
// functions; safe from any thread.
namespace base {

/// One step of an edit script that turns the old lines into the new ones.
enum class LineEdit : unsigned char {
  kKeep,    // the next old line stays (it is also the next new line)
  kRemove,  // the next old line goes
  kAdd,     // the next new line comes in
};

/// An edit script from `old_lines` to `new_lines`: as many kKeep and kRemove steps as old
/// lines and as many kKeep and kAdd as new ones, in order. The script is a shortest one
/// (fewest removed plus added lines) whenever the two differ by a few hundred lines or
/// fewer; beyond that, lines that occur once in each side anchor the comparison (so moved
/// blocks and large rewrites stay fast: time grows with the lines times at most a few
/// hundred), and a stretch with no anchor at all is shown removed and added whole.
std::vector<LineEdit> DiffLines(const std::vector<std::string_view>& old_lines,
                                const std::vector<std::string_view>& new_lines);

/// The lines of `text`, each with its line feed; a last line without one is a line too.
std::vector<std::string_view> SplitLines(std::string_view text);

/// The unified diff ("diff -u" form, `context` lines around each change) from `old_text` to
/// `new_text`, with the header lines "--- `old_label`" and "+++ `new_label`"; "" when the
/// texts are equal. A last line without a line feed is followed by
/// "\ No newline at end of file", as diff marks it.
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                        std::string_view new_label, std::size_t context = 3);

}  // namespace base
