/*
 * Checks the line diff three ways. GNU diff -u must print the same text on cases with a single
 * shortest script, and DiffLines must use exactly the fewest changes on random texts. A large
 * reordered file must still give a diff that applies and stays small. Apply, a small patch
 * applier, replays every produced diff on the old text and checks each hunk header and each
 * context or removed line. ShortestEdits computes the minimum number of changes from a longest
 * common subsequence.
 */
#include "base/line_diff.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/subprocess.h"

namespace {

using base::DiffLines;
using base::LineEdit;
using base::SplitLines;
using base::UnifiedDiff;

// Applies a unified diff to `old_text` the way patch would, checking every context and
// removed line against the old text. Fails the test (and returns "") on any mismatch, so
// a wrong hunk header or a misplaced line cannot pass unnoticed.
std::string Apply(const std::string& old_text, const std::string& diff) {
  // UnifiedDiff gives "" for identical texts, so an empty diff means no change.
  if (diff.empty()) return old_text;
  const std::vector<std::string_view> old_lines = SplitLines(old_text);
  std::vector<std::string_view> lines = SplitLines(diff);
  std::string out;
  std::size_t at = 0;  // next old line
  std::size_t i = 2;   // past the two header lines
  EXPECT_TRUE(lines.size() > 2 && lines[0].starts_with("--- ") && lines[1].starts_with("+++ ")) << diff;
  // Reads decimal digits from pos and leaves pos on the first non-digit. It answers 0 if there are
  // none.
  auto number = [](std::string_view text, std::size_t& pos) {
    std::size_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') value = value * 10 + (text[pos++] - '0');
    return value;
  };
  while (i < lines.size()) {
    const std::string_view header = lines[i++];
    if (!header.starts_with("@@ -")) {
      ADD_FAILURE() << "not a hunk header: " << header;
      return "";
    }
    std::size_t pos = 4;
    // A range written without ",length", as in "@@ -5 +5 @@", covers one line.
    std::size_t old_start = number(header, pos), old_length = 1;
    if (header[pos] == ',') old_length = number(header, ++pos);
    pos += 2;  // " +"
    std::size_t new_start = number(header, pos), new_length = 1;
    if (header[pos] == ',') new_length = number(header, ++pos);
    // A zero-length range names the line after which the change goes, so its start is already a
    // count of lines before it. Otherwise the start is 1-based: "-0,0" gives 0 and "-3,2" gives 2.
    const std::size_t first = old_length == 0 ? old_start : old_start - 1;
    EXPECT_GE(first, at) << header;
    // The new start must match the lines already written plus the old lines still to be copied
    // before this hunk.
    EXPECT_EQ(new_length == 0 ? new_start : new_start - 1, SplitLines(out).size() + (first - at)) << header;
    while (at < first) out += old_lines[at++];
    std::size_t seen_old = 0, seen_new = 0;
    while (i < lines.size() && !lines[i].starts_with("@@")) {
      // The line keeps its line feed, since SplitLines pieces are compared with and appended to
      // whole text.
      std::string line(lines[i++].substr(1));
      const char mark = lines[i - 1][0];
      // The marker says the line before it has no line feed in its file, so the one diff printed
      // after it is removed.
      if (i < lines.size() && lines[i] == "\\ No newline at end of file\n") {
        line.pop_back();
        ++i;
      }
      // Context and removed lines use up old lines, and each must match the old text at that
      // point.
      if (mark == ' ' || mark == '-') {
        EXPECT_LT(at, old_lines.size());
        if (at < old_lines.size()) EXPECT_EQ(old_lines[at], line) << "at old line " << at + 1;
        ++at;
        ++seen_old;
      }
      if (mark == ' ' || mark == '+') {
        out += line;
        ++seen_new;
      }
    }
    // The lines seen must add up to the lengths the hunk header claimed.
    EXPECT_EQ(seen_old, old_length) << header;
    EXPECT_EQ(seen_new, new_length) << header;
  }
  while (at < old_lines.size()) out += old_lines[at++];
  return out;
}

// The fewest removed plus added lines that turn a into b (through the longest common
// subsequence), for checking that the script is a shortest one.
std::size_t ShortestEdits(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // lcs[i][j] is the longest common subsequence of a[i..] and b[j..], filled from the ends. Each
  // common line saves one removal and one addition: a={x,y}, b={y} gives 2+1-2 = 1.
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  return a.size() + b.size() - 2 * lcs[0][0];
}

// Counts every entry that is not kKeep, so removals and additions together.
std::size_t Changes(const std::vector<LineEdit>& edits) {
  return static_cast<std::size_t>(std::count_if(edits.begin(), edits.end(), [](LineEdit e) { return e != LineEdit::kKeep; }));
}

// Lines 1..n as "line i\n".
std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

struct DiffCase {
  const char* what;
  std::string old_text, new_text;
};

// Cases with one shortest script only, so that GNU diff must print exactly the same hunks.
TEST(LineDiff, PrintsWhatDiffUPrints) {
  // The seven- and eight-apart pair pins the gap at which two changes stop sharing a hunk. The
  // line-feed cases check the "No newline" marker on either side.
  const DiffCase cases[] = {
      {"one line changed in the middle", Numbered(1, 10), Numbered(1, 4) + "changed\n" + Numbered(6, 10)},
      {"lines added to an empty file", "", "a\nb\n"},
      {"every line removed", "a\nb\n", ""},
      {"changes seven lines apart share one hunk", Numbered(1, 20),
       Numbered(1, 2) + "x\n" + Numbered(4, 10) + "y\n" + Numbered(12, 20)},
      {"changes eight lines apart get two hunks", Numbered(1, 20),
       Numbered(1, 2) + "x\n" + Numbered(4, 11) + "y\n" + Numbered(13, 20)},
      {"a line added at the start and one removed at the end", Numbered(1, 6), "new\n" + Numbered(1, 5)},
      {"a last line that gains its line feed", "a\nb", "a\nb\n"},
      {"a last line that loses it", "a\nb\n", "a\nc"},
      {"a line inserted after the first", "a\nc\n", "a\nb\nc\n"},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarn-diff-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const DiffCase& c : cases) {
    std::ofstream(dir / "old", std::ios::binary) << c.old_text;
    std::ofstream(dir / "new", std::ios::binary) << c.new_text;
    // diff exits non-zero when the files differ, so only a normal exit is required, not a
    // particular code.
    const base::ProcessResult gnu = base::RunProcess("diff", {"-u", (dir / "old").string(), (dir / "new").string()}, {}, {});
    ASSERT_EQ(gnu.outcome, base::ProcessOutcome::kExited) << c.what;
    std::string expected = gnu.output;
    // GNU diff's two header lines carry its own file labels, so they are dropped and replaced with
    // the fixed ones UnifiedDiff is given.
    for (int header = 0; header < 2; ++header) expected.erase(0, expected.find('\n') + 1);
    const std::string ours = UnifiedDiff(c.old_text, c.new_text, "old", "new");
    EXPECT_EQ(ours, "--- old\n+++ new\n" + expected) << c.what;
    EXPECT_EQ(Apply(c.old_text, ours), c.new_text) << c.what;
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(UnifiedDiff("same\n", "same\n", "a", "b"), "");
}

TEST(LineDiff, RandomTextsGetAShortestScriptThatApplies) {
  // The seed goes into the trace, so a failing run names the seed needed to repeat it.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> words = {"a\n", "b\n", "c\n", "d\n", "[x]\n", "e"};
  for (int round = 0; round < 400; ++round) {
    auto text = [&](int lines) {
      std::string out;
      for (int i = 0; i < lines; ++i) {
        std::string word = words[random() % (words.size() - 1)];
        // Sometimes drops the final line feed, so texts with and without one at the end are both
        // produced.
        if (i == lines - 1 && random() % 4 == 0) word.pop_back();  // no line feed at the end
        out += word;
      }
      return out;
    };
    // Each text has 0 to 39 lines, so empty inputs on either side come up.
    const std::string a = text(static_cast<int>(random() % 40)), b = text(static_cast<int>(random() % 40));
    const auto edits = DiffLines(SplitLines(a), SplitLines(b));
    ASSERT_EQ(Changes(edits), ShortestEdits(SplitLines(a), SplitLines(b))) << "old:\n" << a << "\nnew:\n" << b;
    ASSERT_EQ(Apply(a, UnifiedDiff(a, b, "old", "new")), b) << "old:\n" << a << "\nnew:\n" << b;
  }
}

// A large file whose sections were reordered and partly rewritten: far more changes than
// one bounded search covers, so the unique headers must carry the comparison.
TEST(LineDiff, LargeRewritesStayCorrectAndLocal) {
  // A fixed seed makes this large case the same on every run.
  std::mt19937 random(7);
  std::vector<std::string> sections;
  for (int s = 0; s < 2000; ++s) {
    // Each section opens with a header seen nowhere else. Its eight lines come from only fifty
    // names, so most lines repeat throughout the file.
    std::string section = "[proj" + std::to_string(s) + ":/trunk]\n";
    for (int l = 0; l < 8; ++l) section += "user" + std::to_string(random() % 50) + " = r\n";
    sections.push_back(section);
  }
  std::string old_text, new_text;
  for (const auto& section : sections) old_text += section;
  std::vector<std::string> changed = sections;
  std::swap(changed[10], changed[1900]);
  // Every third section from 500 to 1499 gains a line: 500, 503, ..., 1499 is 334 sections.
  // Sections 10 and 1900 are outside that range and only move.
  for (int s = 500; s < 1500; s += 3) changed[s] += "someone = rw\n";
  for (const auto& section : changed) new_text += section;

  const std::string diff = UnifiedDiff(old_text, new_text, "old", "new");
  EXPECT_EQ(Apply(old_text, diff), new_text);
  std::size_t added = 0, removed = 0;
  for (std::string_view line : SplitLines(diff)) {
    if (line.starts_with("+") && !line.starts_with("+++")) ++added;
    if (line.starts_with("-") && !line.starts_with("---")) ++removed;
  }
  // The 334 new lines and the two moved sections (9 lines each), not the whole file.
  EXPECT_LE(added, 334u + 2 * 9);
  // Each moved section is a header plus eight lines, 9 in all, so at most two such blocks may show
  // as removed.
  EXPECT_LE(removed, 2u * 9);
}

}  // namespace
