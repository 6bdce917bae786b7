/*
 * Turns configuration text into named sections, each a sorted map of key to value, and keeps one
 * process-wide copy of the result. Load reads the whole file through POSIX calls and hands the
 * text to Parse, which splits it into lines, walks them once and hands each value to ValueReader.
 * A multi-line value moves the walk's index past the lines it used. Every syntax error throws from
 * Fail with the 1-based line number, and SetINI installs the file that INI returns.
 */
#include "app/global/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace global {
namespace {

// Line breaks are not blanks: SplitLines has already removed "\n" and a trailing "\r".
constexpr std::string_view kBlanks = " \t\f\v";

std::string_view TrimLeft(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view TrimRight(std::string_view s) {
  const auto last = s.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool IsCommentStart(char c) { return c == '#' || c == ';'; }

// Nothing but blanks, optionally followed by a comment.
bool IsBlankOrComment(std::string_view s) {
  s = TrimLeft(s);
  return s.empty() || IsCommentStart(s.front());
}

// A final line break adds no empty line: "a\nb\n" gives two lines, "\n" one empty line and ""
// none; a leading UTF-8 byte order mark is dropped so it cannot join the first key.
std::vector<std::string_view> SplitLines(std::string_view text) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

[[noreturn]] void Fail(std::size_t line_index, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line_index + 1) + ": " + what);
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads the value of a key whose text starts on lines[*index] at `start`; on return
// *index is the last line the value used.
class ValueReader {
 public:
  explicit ValueReader(const std::vector<std::string_view>& lines) : lines_(lines) {}

  std::string Read(std::size_t* index, std::string_view start) {
    start = TrimLeft(start);
    // The triple quote must be tested before the single one: otherwise """x""" would read as the
    // empty value "" followed by the text x"" and fail.
    if (start.starts_with(R"(""")")) return ReadQuoted(index, start, R"(""")", true);
    if (start.starts_with('`')) return ReadQuoted(index, start, "`", true);
    if (start.starts_with('"')) return ReadQuoted(index, start, "\"", false);
    return ReadPlain(index, start);
  }

 private:
  // A quoted value is literal: no comment cutting, no continuation.
  std::string ReadQuoted(std::size_t* index, std::string_view start, std::string_view quote,
                         bool may_span_lines) {
    const std::size_t opened_at = *index;
    std::string_view rest = start.substr(quote.size());
    std::string value;
    for (;;) {
      const auto close = rest.find(quote);
      if (close != std::string_view::npos) {
        value.append(rest.substr(0, close));
        rest.remove_prefix(close + quote.size());
        break;
      }
      if (!may_span_lines || *index + 1 >= lines_.size()) {
        Fail(opened_at, "unterminated quoted value, expected closing " + std::string(quote));
      }
      // Each line without the closing quote is kept whole, leading blanks included, followed by
      // "\n"; a backquoted value opened as `a and closed on the next line as b` reads "a\nb".
      value.append(rest);
      value.push_back('\n');
      rest = lines_[++*index];
    }
    if (!IsBlankOrComment(rest)) {
      Fail(*index, "unexpected text after closing quote: " + Quoted(Trim(rest)));
    }
    return value;
  }

  std::string ReadPlain(std::size_t* index, std::string_view segment) {
    std::string value;
    for (;;) {
      // An unquoted value cannot hold # or ;, since the first of either, wherever it stands, ends
      // the value on that line.
      const auto comment = segment.find_first_of("#;");
      segment = TrimRight(segment.substr(0, comment));
      if (!segment.ends_with('\\')) {
        value.append(segment);
        break;
      }
      // Blanks before the backslash stay, so "a \" + "b" reads "a b".
      value.append(segment.substr(0, segment.size() - 1));
      if (*index + 1 >= lines_.size()) break;
      // The continuation line is value text whatever it holds, so a line such as "[x]" after a
      // backslash opens no section.
      segment = TrimLeft(lines_[++*index]);
    }
    return std::string(Trim(value));
  }

  const std::vector<std::string_view>& lines_;
};

const IniSection& EmptySection() {
  static const IniSection empty;
  return empty;
}

}  // namespace

// The empty string for an absent key is a static, so the reference stays valid; it cannot be told
// from a key set to "", which is what HasKey is for.
const std::string& IniSection::Key(std::string_view key) const {
  static const std::string kAbsent;
  const auto it = keys_.find(key);
  return it == keys_.end() ? kAbsent : it->second;
}

bool IniSection::HasKey(std::string_view key) const { return keys_.find(key) != keys_.end(); }

IniSection& IniFile::SectionForWrite(const std::string& name) {
  // try_emplace builds an IniSection named `name` only when none exists, so a repeated section
  // header returns the earlier section and its keys merge into it.
  auto [it, inserted] = sections_.try_emplace(name, name);
  return it->second;
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  const std::vector<std::string_view> lines = SplitLines(text);
  ValueReader values(lines);
  IniSection* current = &file.SectionForWrite("");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line.empty() || IsCommentStart(line.front())) continue;

    if (line.front() == '[') {
      const auto close = line.find(']');
      if (close == std::string_view::npos) Fail(i, "unclosed section header " + Quoted(line));
      // Only the text up to the first ] is the name: "[ a ] ; x" opens section "a", while "[a]b"
      // fails.
      const std::string_view name = Trim(line.substr(1, close - 1));
      if (name.empty()) Fail(i, "empty section name");
      if (!IsBlankOrComment(line.substr(close + 1))) {
        Fail(i, "unexpected text after section header " + Quoted(line));
      }
      current = &file.SectionForWrite(std::string(name));
      continue;
    }

    // The first = or : splits the line, so a key name can hold neither; "a:b = c" sets key "a" to
    // "b = c".
    const auto delimiter = line.find_first_of("=:");
    if (delimiter == std::string_view::npos) {
      Fail(i, "expected \"[section]\" or \"key = value\", got " + Quoted(line));
    }
    const std::string_view key = TrimRight(line.substr(0, delimiter));
    if (key.empty()) Fail(i, "missing key name before " + Quoted(line.substr(delimiter, 1)));
    // Read may advance i past the lines a multi-line value used, so the loop resumes after them;
    // insert_or_assign lets a repeated key keep its last value.
    current->keys_.insert_or_assign(std::string(key), values.Read(&i, line.substr(delimiter + 1)));
  }
  return file;
}

IniFile IniFile::Load(const std::string& path) {
  // Error texts follow the "<operation> <path>: <reason>" shape with the reason in
  // lower case, the form operators know from other tools' messages.
  auto error_text = [&path](std::string_view operation, int error_number) {
    std::string reason = std::system_category().message(error_number);
    if (!reason.empty()) {
      reason.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(reason.front())));
    }
    return std::string(operation) + " " + path + ": " + reason;
  };

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(error_text("open", errno));
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close, which may overwrite it.
      const int read_errno = errno;
      ::close(fd);
      throw std::runtime_error(error_text("read", read_errno));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Parse(text);
}

const IniSection& IniFile::Section(std::string_view name) const {
  // A missing section gives a shared static empty section rather than nullptr, so callers can
  // chain Key on the result; FirstSection is the form that reports absence.
  const IniSection* section = FirstSection(name);
  return section != nullptr ? *section : EmptySection();
}

const IniSection* IniFile::FirstSection(std::string_view name) const {
  const auto it = sections_.find(name);
  return it == sections_.end() ? nullptr : &it->second;
}

std::optional<bool> ParseBool(std::string_view text) {
  // Only the exact spellings listed match, with no trimming or case folding, so " yes" and "yEs"
  // are not booleans.
  static constexpr std::string_view kTrue[] = {"1",    "t",    "T",   "y",   "true", "True", "TRUE",
                                               "yes",  "Yes",  "YES", "on",  "On",   "ON"};
  static constexpr std::string_view kFalse[] = {"0",   "f",   "F",   "n",   "false", "False", "FALSE",
                                                "no",  "No",  "NO",  "off", "Off",   "OFF"};
  for (std::string_view word : kTrue) {
    if (text == word) return true;
  }
  for (std::string_view word : kFalse) {
    if (text == word) return false;
  }
  return std::nullopt;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // A character that is neither letter nor digit maps to int's maximum, which no base reaches, so
  // ParseInt rejects it through its digit >= base test, as it does letters past the base such as g
  // in hexadecimal.
  return std::numeric_limits<int>::max();
}

}  // namespace

std::optional<std::int64_t> ParseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;

  int base = 10;
  bool after_digit = false;  // the base prefix counts as a digit for underscores
  // A lone "0" is too short for a prefix and reads as decimal 0; "010" is octal 8 and "08" fails
  // because 8 is no octal digit.
  if (text.size() >= 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x': case 'X': base = 16; text.remove_prefix(2); after_digit = true; break;
      case 'o': case 'O': base = 8; text.remove_prefix(2); after_digit = true; break;
      case 'b': case 'B': base = 2; text.remove_prefix(2); after_digit = true; break;
      default: base = 8; text.remove_prefix(1); after_digit = true; break;
    }
    if (text.empty()) return std::nullopt;
  }

  // Accumulate the magnitude as unsigned so that the most negative value fits.
  const std::uint64_t limit = negative
      ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
      : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool any_digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      // An underscore needs a digit or the base prefix right before it and a character after it,
      // so "1__2", "_1" and "1_" fail while "1_000" and "0x_ff" pass.
      if (!after_digit || i + 1 == text.size()) return std::nullopt;
      after_digit = false;
      continue;
    }
    const int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    // For a positive decimal, 922337203685477580 followed by the digit 7 gives the maximum
    // 9223372036854775807, while the digit 8 is refused since (limit - 8) / 10 is
    // 922337203685477579.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    after_digit = true;
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  if (negative) {
    // Two's complement negation of the magnitude; exact for the most negative value.
    return static_cast<std::int64_t>(~magnitude + 1);
  }
  return static_cast<std::int64_t>(magnitude);
}

namespace {

// A function-local static is built on first use, so INI() before SetINI sees an empty file.
IniFile& ProcessIni() {
  static IniFile file;
  return file;
}

}  // namespace

const IniFile& INI() { return ProcessIni(); }

void SetINI(IniFile file) { ProcessIni() = std::move(file); }

}  // namespace global
