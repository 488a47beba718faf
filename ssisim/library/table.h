// A table of the library model: an ordered map whose entries are read
// freely and changed only through calls that, while a change is open,
// remember each entry's value from before it. Undoing a change puts those
// values back, and the entries a change touched are the rows the state file
// rewrites; both cost what the change touched, not the size of the library.
//
// A followed table also keeps, for an index built on its entries, the value
// the index last saw of each entry changed since (catch_up), so that the
// index follows every change, undo included, at the same cost.
#ifndef SSISIM_LIBRARY_TABLE_H
#define SSISIM_LIBRARY_TABLE_H

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ssisim::library {

template <typename K, typename V, bool Followed = false>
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
    follow(key, &it->second, true);
    return &it->second;
  }
  // Adds an entry; false (and nothing changed) when the key is taken.
  bool insert(const K& key, V value) {
    auto [it, added] = rows_.try_emplace(key);
    if (!added) return false;
    remember(key, nullptr);
    follow(key, nullptr, false);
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
    follow(key, &it->second, false);
    it->second = std::move(value);
  }
  bool erase(const K& key) {
    auto it = rows_.find(key);
    if (it == rows_.end()) return false;
    remember(key, &it->second);
    follow(key, &it->second, false);
    rows_.erase(it);
    return true;
  }

  // The entries, changed without being remembered: for building a table
  // from nothing, never inside a change. An index on it is built anew.
  Map& unrecorded() {
    wholesale_ = true;
    return rows_;
  }

  // A change opens: from now on every edit remembers the entry's value
  // from before it (nothing is remembered between changes).
  void open_change() {
    undo_.clear();
    split_ = 0;
    recording_ = true;
  }
  // The change is kept; what it remembered is dropped.
  void close_change() {
    undo_.clear();
    split_ = 0;
    recording_ = false;
  }
  // The change so far is being saved while the edits go on: what they
  // remember from now on is a second part, which keep_first_part leaves
  // open alone once the first is kept. undo puts back both.
  void split_change() { split_ = undo_.size(); }
  void keep_first_part() {
    undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(split_));
    split_ = 0;
  }
  // Puts back every entry the open change touched, as it was.
  void undo() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      follow(it->first, get(it->first), false);
      if (it->second)
        rows_.insert_or_assign(it->first, std::move(*it->second));
      else
        rows_.erase(it->first);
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

  // Brings an index up to the entries: calls each(key, seen, now) for every
  // entry changed since the last catch_up, `seen` being the value the index
  // holds for it and `now` its value (null where there is none); or, after
  // the entries were changed wholesale, all() once instead. An entry handed
  // out by edit may still change: it is offered again at every catch_up
  // until end_lending.
  template <typename Each, typename All>
  void catch_up(Each&& each, All&& all) const {
    static_assert(Followed, "only a followed table keeps what its index saw");
    if (wholesale_) {
      wholesale_ = false;
      seen_.clear();
      all();
      return;
    }
    for (auto it = seen_.begin(); it != seen_.end();) {
      const V* now = get(it->first);
      each(it->first, it->second.value ? &*it->second.value : nullptr, now);
      if (!it->second.lent) {
        it = seen_.erase(it);
        continue;
      }
      it->second.value = now != nullptr ? std::optional<V>(*now) : std::nullopt;
      ++it;
    }
  }
  // No entry handed out by edit changes any more (the change is over): the
  // next catch_up offers each of them for the last time.
  void end_lending() const {
    for (auto& [key, s] : seen_) s.lent = false;
  }

 private:
  struct Seen {
    std::optional<V> value;  // as the index holds it; none: not in the index
    bool lent = false;       // handed out by edit, and so perhaps still changing
  };

  // Called before the entry under `key`, now `current`, changes.
  void follow(const K& key, const V* current, bool lent) {
    if constexpr (Followed) {
      if (wholesale_) return;
      auto [it, added] = seen_.try_emplace(key);
      if (added && current != nullptr) it->second.value = *current;
      it->second.lent = it->second.lent || lent;
    }
  }

  void remember(const K& key, const V* value) {
    if (!recording_) return;
    undo_.emplace_back(key, value != nullptr ? std::optional<V>(*value) : std::nullopt);
  }

  Map rows_;
  std::vector<std::pair<K, std::optional<V>>> undo_;
  std::size_t split_ = 0;  // where the second part of the change begins in undo_
  bool recording_ = false;
  // What an index on a followed table has not seen yet.
  mutable std::map<K, Seen> seen_;
  mutable bool wholesale_ = false;
};

}  // namespace ssisim::library

#endif
