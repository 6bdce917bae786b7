// Myers' greedy shortest edit script, bounded in the edits it searches for, with unique
// lines as anchors when the bound is reached (the idea of "patience" diffs). An access file
// holds many equal lines ("alice = r" in many sections) but every section header once, so
// the headers pin down large changes and Myers sorts out what lies between them.
#include "base/line_diff.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace base {
namespace {

// How many removed plus added lines one Myers search looks for before it gives up; its
// time grows with the lines times this, its memory with the square of it.
constexpr int kMaxEdits = 256;
// A stretch without anchors is searched without that bound when it is this short.
constexpr std::size_t kUnboundedLines = 1024;

/// Builds the edit script of two texts whose lines were turned into numbers (equal lines,
/// equal numbers). Belongs to one DiffLines call.
class Differ {
 public:
  Differ(const std::vector<int>& a, const std::vector<int>& b, std::vector<LineEdit>& out) : a_(a), b_(b), out_(out) {}

  void Run(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
    while (alo < ahi && blo < bhi && a_[alo] == b_[blo]) {
      out_.push_back(LineEdit::kKeep);
      ++alo;
      ++blo;
    }
    std::size_t suffix = 0;
    while (alo < ahi && blo < bhi && a_[ahi - 1] == b_[bhi - 1]) {
      --ahi;
      --bhi;
      ++suffix;
    }
    const std::size_t lines = (ahi - alo) + (bhi - blo);
    const bool done = alo == ahi || blo == bhi || Myers(alo, ahi, blo, bhi, kMaxEdits) ||
                      Anchored(alo, ahi, blo, bhi) ||
                      (lines <= kUnboundedLines && Myers(alo, ahi, blo, bhi, static_cast<int>(lines)));
    if (!done || alo == ahi || blo == bhi) {
      out_.insert(out_.end(), ahi - alo, LineEdit::kRemove);
      out_.insert(out_.end(), bhi - blo, LineEdit::kAdd);
    }
    out_.insert(out_.end(), suffix, LineEdit::kKeep);
  }

 private:
  // The shortest script for a[alo, ahi) → b[blo, bhi) if it has at most `max_edits` removed
  // plus added lines: appended, true. Otherwise nothing is appended.
  bool Myers(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi, int max_edits) {
    const int n = static_cast<int>(ahi - alo), m = static_cast<int>(bhi - blo);
    const int limit = std::min(max_edits, n + m);
    // v[k] is the furthest old index reached on diagonal k (= x - y); `trace` keeps, for each
    // d, v as it was before step d, over the diagonals -d-1 .. d+1 that the way back reads.
    std::vector<int> v(2 * static_cast<std::size_t>(limit) + 3, 0);
    const int offset = limit + 1;
    std::vector<int> trace;
    std::vector<std::size_t> trace_start;
    auto at = [&](int k) -> int& { return v[static_cast<std::size_t>(k + offset)]; };
    for (int d = 0; d <= limit; ++d) {
      trace_start.push_back(trace.size());
      for (int k = -d - 1; k <= d + 1; ++k) trace.push_back(at(k));
      for (int k = -d; k <= d; k += 2) {
        int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
        int y = x - k;
        while (x < n && y < m && a_[alo + x] == b_[blo + y]) {
          ++x;
          ++y;
        }
        at(k) = x;
        if (x >= n && y >= m) {
          Backtrack(trace, trace_start, d, n, m);
          return true;
        }
      }
    }
    return false;
  }

  void Backtrack(const std::vector<int>& trace, const std::vector<std::size_t>& trace_start, int edits, int n, int m) {
    std::vector<LineEdit> reversed;
    int x = n, y = m;
    for (int d = edits; d >= 0; --d) {
      // v before step d, over diagonals -d-1 .. d+1.
      auto before = [&](int k) { return trace[trace_start[static_cast<std::size_t>(d)] + static_cast<std::size_t>(k + d + 1)]; };
      const int k = x - y;
      int prev_x = 0, prev_y = 0;
      bool added = false;
      if (d > 0) {
        const int prev_k = (k == -d || (k != d && before(k - 1) < before(k + 1))) ? k + 1 : k - 1;
        added = prev_k == k + 1;
        prev_x = before(prev_k);
        prev_y = prev_x - prev_k;
      }
      const int snake_start_x = d > 0 ? (added ? prev_x : prev_x + 1) : 0;
      while (x > snake_start_x) {
        reversed.push_back(LineEdit::kKeep);
        --x;
        --y;
      }
      if (d > 0) {
        reversed.push_back(added ? LineEdit::kAdd : LineEdit::kRemove);
        x = prev_x;
        y = prev_y;
      }
    }
    out_.insert(out_.end(), reversed.rbegin(), reversed.rend());
  }

  // Splits the stretch at the lines that occur exactly once in each side, taking the
  // longest run of them that keeps its order in both, and compares the pieces between.
  // False, appending nothing, when there is no such line.
  bool Anchored(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
    struct Seen {
      int in_a = 0, in_b = 0;
      std::size_t b_index = 0;
    };
    std::unordered_map<int, Seen> seen;
    seen.reserve(ahi - alo);
    for (std::size_t i = alo; i < ahi; ++i) ++seen[a_[i]].in_a;
    for (std::size_t j = blo; j < bhi; ++j) {
      auto found = seen.find(b_[j]);
      if (found == seen.end()) continue;
      ++found->second.in_b;
      found->second.b_index = j;
    }
    std::vector<std::pair<std::size_t, std::size_t>> unique;  // (old index, new index), old order
    for (std::size_t i = alo; i < ahi; ++i) {
      const Seen& s = seen[a_[i]];
      if (s.in_a == 1 && s.in_b == 1) unique.emplace_back(i, s.b_index);
    }
    if (unique.empty()) return false;

    // Longest increasing run of new indices (patience sorting): tails[l] is the entry that
    // ends the best run of length l + 1 found so far, back[] links each entry to the one
    // before it in its run.
    std::vector<std::size_t> tails, back(unique.size());
    for (std::size_t e = 0; e < unique.size(); ++e) {
      const auto place = std::lower_bound(tails.begin(), tails.end(), unique[e].second,
                                          [&](std::size_t t, std::size_t b) { return unique[t].second < b; });
      back[e] = place == tails.begin() ? e : *(place - 1);
      if (place == tails.end()) tails.push_back(e);
      else *place = e;
    }
    std::vector<std::size_t> anchors;
    for (std::size_t e = tails.back();; e = back[e]) {
      anchors.push_back(e);
      if (back[e] == e) break;
    }
    std::reverse(anchors.begin(), anchors.end());

    std::size_t a_from = alo, b_from = blo;
    for (std::size_t e : anchors) {
      Run(a_from, unique[e].first, b_from, unique[e].second);
      out_.push_back(LineEdit::kKeep);
      a_from = unique[e].first + 1;
      b_from = unique[e].second + 1;
    }
    Run(a_from, ahi, b_from, bhi);
    return true;
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<LineEdit>& out_;
};

// "start,length" of a hunk side; diff writes a length of 1 alone and, for an empty side,
// the line before the hunk as its start.
std::string Range(std::size_t before, std::size_t length) {
  if (length == 1) return std::to_string(before + 1);
  return std::to_string(length == 0 ? before : before + 1) + "," + std::to_string(length);
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::vector<LineEdit> DiffLines(const std::vector<std::string_view>& old_lines,
                                const std::vector<std::string_view>& new_lines) {
  std::unordered_map<std::string_view, int> numbers;
  numbers.reserve(old_lines.size() + new_lines.size());
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) {
      out.push_back(numbers.try_emplace(line, static_cast<int>(numbers.size())).first->second);
    }
    return out;
  };
  const std::vector<int> a = number(old_lines), b = number(new_lines);
  std::vector<LineEdit> edits;
  edits.reserve(std::max(a.size(), b.size()));
  Differ(a, b, edits).Run(0, a.size(), 0, b.size());
  return edits;
}

std::string UnifiedDiff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                        std::string_view new_label, std::size_t context) {
  if (old_text == new_text) return {};
  const std::vector<std::string_view> a = SplitLines(old_text), b = SplitLines(new_text);
  const std::vector<LineEdit> edits = DiffLines(a, b);

  // The old and new line numbers (from 0) before each step.
  std::vector<std::size_t> old_at(edits.size() + 1), new_at(edits.size() + 1);
  for (std::size_t k = 0; k < edits.size(); ++k) {
    old_at[k + 1] = old_at[k] + (edits[k] != LineEdit::kAdd ? 1 : 0);
    new_at[k + 1] = new_at[k] + (edits[k] != LineEdit::kRemove ? 1 : 0);
  }

  std::string out = "--- " + std::string(old_label) + "\n+++ " + std::string(new_label) + "\n";
  std::size_t floor = 0;  // where the last hunk ended
  for (std::size_t k = 0; k < edits.size();) {
    if (edits[k] == LineEdit::kKeep) {
      ++k;
      continue;
    }
    std::size_t start = k;
    while (start > floor && k - start < context && edits[start - 1] == LineEdit::kKeep) --start;
    std::size_t end = k;
    for (;;) {
      while (end < edits.size() && edits[end] != LineEdit::kKeep) ++end;
      std::size_t kept = 0;
      while (end + kept < edits.size() && edits[end + kept] == LineEdit::kKeep) ++kept;
      // Changes at most two contexts apart share one hunk.
      if (end + kept < edits.size() && kept <= 2 * context) {
        end += kept;
        continue;
      }
      end += std::min(kept, context);
      break;
    }
    out += "@@ -" + Range(old_at[start], old_at[end] - old_at[start]) + " +" +
           Range(new_at[start], new_at[end] - new_at[start]) + " @@\n";
    for (std::size_t s = start; s < end; ++s) {
      switch (edits[s]) {
        case LineEdit::kKeep: AppendLine(out, ' ', a[old_at[s]]); break;
        case LineEdit::kRemove: AppendLine(out, '-', a[old_at[s]]); break;
        case LineEdit::kAdd: AppendLine(out, '+', b[new_at[s]]); break;
      }
    }
    floor = end;
    k = end;
  }
  return out;
}

}  // namespace base
