#pragma once
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include "app/model/record_sql.h"

namespace model {

/// Values derived from the database, remembered by key while the database is unchanged as
/// the calling thread sees it (DatabaseState): a write through this process, a commit by any
/// other connection or process, or a reopened database forgets them all. Holds at most
/// `capacity` values and starts afresh when full.
///
/// Not safe to share between threads: each thread keeps its own (declare it thread_local),
/// which is also what makes DatabaseState meaningful, since data_version is per connection.
///
///   thread_local UnchangedCache<Key, Value> cache(1024);
///   const DatabaseState state = cache.Check();
///   if (const Value* hit = cache.Find(key)) return *hit;
///   Value value = ...read it...;
///   cache.Put(key, value, state);
template <class Key, class Value, class Hash = std::hash<Key>>
class UnchangedCache {
 public:
  explicit UnchangedCache(std::size_t capacity) : capacity_(capacity) {}

  /// Takes the database's state now and forgets every value when it differs from the last
  /// check. Call before reading what is to be remembered, and hand the state to Put.
  DatabaseState Check() {
    DatabaseState now = CurrentDatabaseState();
    if (!now.Known() || now != state_) {
      values_.clear();
      state_ = now;
    }
    return now;
  }

  /// The remembered value, or nullptr (always nullptr while the state cannot be told).
  const Value* Find(const Key& key) const {
    if (!state_.Known()) return nullptr;
    auto hit = values_.find(key);
    return hit == values_.end() ? nullptr : &hit->second;
  }

  /// Remembers `value`, read after Check returned `read_in`; nothing when the state was
  /// unknown or has been replaced by a later Check.
  void Put(Key key, Value value, const DatabaseState& read_in) {
    if (!read_in.Known() || read_in != state_) return;
    if (values_.size() >= capacity_) values_.clear();
    values_.insert_or_assign(std::move(key), std::move(value));
  }

 private:
  std::size_t capacity_;
  DatabaseState state_;
  std::unordered_map<Key, Value, Hash> values_;
};

}  // namespace model
