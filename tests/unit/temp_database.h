#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/global/ini.h"
#include "app/global/sqlite.h"

namespace testing_support {

/// A fresh database file in its own temporary directory, opened as global::SQLite() for
/// the lifetime of the object; closed and removed afterwards. One at a time per process.
class TempDatabase {
 public:
  TempDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-db-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = (dir_ / "test.db").string();
    global::SQLite().Open(path_);
  }
  ~TempDatabase() {
    global::SQLite().Close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  const std::string& Path() const { return path_; }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

/// Installs a configuration parsed from `text` and restores an empty one afterwards.
class ScopedConfig {
 public:
  explicit ScopedConfig(std::string_view text) { global::SetINI(global::IniFile::Parse(text)); }
  ~ScopedConfig() { global::SetINI(global::IniFile{}); }
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;
};

}  // namespace testing_support
