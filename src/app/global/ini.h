#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace global {

/// The keys of one section of the configuration file.
/// Immutable once built; safe for concurrent reads.
class IniSection {
 public:
  using Keys = std::map<std::string, std::string, std::less<>>;

  IniSection() = default;
  explicit IniSection(std::string name) : name_(std::move(name)) {}

  /// The section's name; "" for the default section.
  const std::string& Name() const { return name_; }
  /// The key's value, or "" when the section has no such key.
  const std::string& Key(std::string_view key) const;
  bool HasKey(std::string_view key) const;
  /// Every key of the section, ordered by name.
  const Keys& AllKeys() const { return keys_; }

 private:
  friend class IniFile;
  std::string name_;
  Keys keys_;
};

/// The parsed configuration file: sections holding key = value pairs.
///
/// Syntax: "[name]" opens a section; "key = value" (or "key: value") sets a key in the
/// current section, and keys before the first section line go to the default section "".
/// Lines starting with # or ; are comments. An unquoted value is cut at its first # or ;,
/// and a trailing backslash continues it on the next line. A value enclosed in "...",
/// `...` or """...""" is taken literally with the quotes removed; backquoted and
/// triple-quoted values may span lines. Blanks around names and values are trimmed.
/// A repeated key keeps its last value; a repeated section merges into the first one.
///
/// Immutable once built; safe for concurrent reads.
class IniFile {
 public:
  /// Parses the text. Throws std::runtime_error whose text names the offending line
  /// ("line N: ...") on a line that is none of blank, comment, section or key = value,
  /// on an empty key or section name, on an unterminated quote, or on text after a
  /// closing quote that is not a comment.
  static IniFile Parse(std::string_view text);

  /// Reads and parses the file at `path`. Throws std::runtime_error with the text
  /// "open <path>: <reason>" when the file cannot be opened (for example
  /// "open ./config/config.ini: no such file or directory"), "read <path>: <reason>" when
  /// it cannot be read, or the error of Parse.
  static IniFile Load(const std::string& path);

  /// The section of that name ("" is the default section); an empty section when the
  /// file has none of that name.
  const IniSection& Section(std::string_view name) const;
  /// The section of that name, or nullptr when the file has none.
  const IniSection* FirstSection(std::string_view name) const;

 private:
  IniSection& SectionForWrite(const std::string& name);

  std::map<std::string, IniSection, std::less<>> sections_;
};

/// Reads a boolean: true for 1 t T y true True TRUE yes Yes YES on On ON, false for
/// 0 f F n false False FALSE no No NO off Off OFF; anything else (the empty text,
/// upper-case Y and N included) is not a boolean.
std::optional<bool> ParseBool(std::string_view text);

/// Reads a signed 64-bit integer with automatic base: an optional sign, then "0x"/"0X"
/// hexadecimal, "0o"/"0O" or a bare leading 0 octal, "0b"/"0B" binary, otherwise decimal.
/// An underscore may stand only between two digits (the base prefix counts as a digit).
/// Anything else, out-of-range values and the empty text included, gives nullopt.
std::optional<std::int64_t> ParseInt(std::string_view text);

/// The process-wide configuration. Empty until SetINI runs; read-only afterwards, so
/// safe for concurrent reads once serving begins.
const IniFile& INI();

/// Installs the process-wide configuration. Called once by start-up, before any thread
/// reads INI(); not safe concurrently with readers.
void SetINI(IniFile file);

}  // namespace global
