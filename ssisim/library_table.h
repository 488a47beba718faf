// A table of the library model: an ordered map whose entries are read
// freely and changed only through calls that, while a change is open,
// remember each entry's value from before it. Undoing a change puts those
// values back, and the entries a change touched are the rows the state file
// rewrites; both cost what the change touched, not the size of the library.
#ifndef SSISIM_LIBRARY_TABLE_H
#define SSISIM_LIBRARY_TABLE_H

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ssisim::library {

template <typename K, typename V>
class Table {
 public:
  using Map = std::map<K, V>;
  using const_iterator = typename Map::const_iterator;

  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  const_iterator find(const K& key) const { return rows_.find(key); }
  const_iterator lower_bound(const K& key) const { return rows_.lower_bound(key); }
  std::size_t count(const K& key) const { return rows_.count(key); }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const V& at(const K& key) const { return rows_.at(key); }
  const V* get(const K& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : &it->second;
  }

  // The entry to change in place; null when there is none.
  V* edit(const K& key) {
    auto it = rows_.find(key);
    if (it == rows_.end()) return nullptr;
    remember(key, &it->second);
    return &it->second;
  }
  // Adds an entry; false (and nothing changed) when the key is taken.
  bool insert(const K& key, V value) {
    auto [it, added] = rows_.try_emplace(key);
    if (!added) return false;
    remember(key, nullptr);
    it->second = std::move(value);
    return true;
  }
  // Adds the entry or replaces the one under `key`.
  void put(const K& key, V value) {
    auto it = rows_.find(key);
    if (it == rows_.end()) {
      insert(key, std::move(value));
      return;
    }
    remember(key, &it->second);
    it->second = std::move(value);
  }
  bool erase(const K& key) {
    auto it = rows_.find(key);
    if (it == rows_.end()) return false;
    remember(key, &it->second);
    rows_.erase(it);
    return true;
  }

  // The entries, changed without being remembered: for building a table
  // from nothing, never inside a change.
  Map& unrecorded() { return rows_; }

  // A change opens: from now on every edit remembers the entry's value
  // from before it (nothing is remembered between changes).
  void open_change() {
    undo_.clear();
    recording_ = true;
  }
  // The change is kept; what it remembered is dropped.
  void close_change() {
    undo_.clear();
    recording_ = false;
  }
  // Puts back every entry the open change touched, as it was.
  void undo() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      if (it->second) rows_.insert_or_assign(it->first, std::move(*it->second));
      else rows_.erase(it->first);
    }
    close_change();
  }
  // Calls f(key, before, now) once for each entry the open change touched;
  // `before` and `now` are null where the entry did not exist.
  template <typename F>
  void each_touched(F&& f) const {
    std::set<K> seen;
    // The first record of a key holds its value from before the change.
    for (const auto& [key, value] : undo_) {
      if (!seen.insert(key).second) continue;
      f(key, value ? &*value : nullptr, get(key));
    }
  }

 private:
  void remember(const K& key, const V* value) {
    if (!recording_) return;
    undo_.emplace_back(key, value != nullptr ? std::optional<V>(*value) : std::nullopt);
  }

  Map rows_;
  std::vector<std::pair<K, std::optional<V>>> undo_;
  bool recording_ = false;
};

}  // namespace ssisim::library

#endif
