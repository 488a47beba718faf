// The lock table: holds, waits, deadlocks and lock ids.
#include "library/lock_table.h"

#include <bit>
#include <charconv>

namespace ssisim::library {

// Rebuilds both the counts and the bit map from nothing, so it can be called whatever they held
// before. A waiting request counts as a user of its id even if it holds no resource yet.
void LockTable::recount() {
  std::fill(holders_.begin(), holders_.end(), 0);
  used_.fill(0);
  for (const auto& [k, d] : model_.drives) count(d.lock.id, 1);
  for (const auto& [k, v] : model_.volumes) count(v.lock.id, 1);
  for (const LockWait& w : waits_) count(w.lock_id, 1);
}

void LockTable::restore(Waits waits) {
  waits_ = std::move(waits);
  // Waits that finished during the undone change must not be answered, since their grants were
  // undone with it. The recount comes last because it reads the restored waits as well as the
  // model.
  finished_.clear();
  recount();
}

// Only the sign of `delta` matters: each call moves the count by one, and it stops at zero. Id 0,
// meaning no lock, is ignored. The bit follows the count: id 130 is bit 2 of word 2, set while its
// count is above zero.
void LockTable::count(LOCKID id, int delta) {
  if (!counted(id)) return;
  uint32_t& n = holders_[static_cast<std::size_t>(id)];
  n = delta > 0 ? n + 1 : (n == 0 ? 0 : n - 1);
  uint64_t& word = used_[static_cast<std::size_t>(id) / 64];
  const uint64_t bit = uint64_t{1} << (id % 64);
  word = n != 0 ? (word | bit) : (word & ~bit);
}

LockHold* LockTable::hold_of(TYPE type, const std::string& key) {
  if (type == TYPE_DRIVE) {
    uint32_t k = 0;
    std::from_chars(key.data(), key.data() + key.size(), k);
    Drive* d = model_.drives.edit(k);
    return d == nullptr ? nullptr : &d->lock;
  }
  Volume* v = model_.volumes.edit(key);
  return v == nullptr ? nullptr : &v->lock;
}

const LockHold* LockTable::find_hold(TYPE type, const std::string& key) const {
  if (type == TYPE_DRIVE) {
    uint32_t k = 0;
    std::from_chars(key.data(), key.data() + key.size(), k);
    const Drive* d = model_.drives.get(k);
    return d == nullptr ? nullptr : &d->lock;
  }
  const Volume* v = model_.volumes.get(key);
  return v == nullptr ? nullptr : &v->lock;
}

// Searches 64 ids at a time. From 70 to 75, only word 1 is read: the first mask drops bits 0 to 5,
// the second drops those above bit 11, and the lowest bit left gives the id.
LOCKID LockTable::first_unused(int from, int to) const {
  for (int w = from / 64; w <= to / 64; ++w) {
    uint64_t free = ~used_[static_cast<std::size_t>(w)];
    if (w == from / 64) free &= ~uint64_t{0} << (from % 64);
    // When `to` ends a word no mask is needed, and making one would shift by 64, which is
    // undefined.
    if (w == to / 64 && to % 64 != 63) free &= (uint64_t{1} << (to % 64 + 1)) - 1;
    if (free != 0) return static_cast<LOCKID>(w * 64 + std::countr_zero(free));
  }
  return 0;
}

// The id is not marked as used here; that happens when set_hold or wait counts it. Starting from
// 100, the search covers 100 to 32767, then 1 to 99.
LOCKID LockTable::new_lock_id() {
  // The ids from the next one up to 32767, then from 1 on.
  const int next = counted(model_.next_lock_id) ? model_.next_lock_id : 1;
  LOCKID id = first_unused(next, LOCK_IDS - 1);
  if (id == 0 && next > 1) id = first_unused(1, next - 1);
  if (id == 0) return 0;
  model_.next_lock_id = static_cast<LOCKID>(id >= LOCK_IDS - 1 ? 1 : id + 1);
  return id;
}

void LockTable::set_hold(LockHold& hold, LOCKID id, const std::string& user, int64_t since) {
  // The old id is counted down before the hold is overwritten, as it is lost afterwards. Writing
  // to a hold without this call would leave the counts wrong.
  count(hold.id, -1);
  hold = id == 0 ? LockHold{} : LockHold{id, user, since};
  count(hold.id, 1);
}

// Call this after the volume has left the model. Its hold is gone by then, so the caller passes
// the id, and release_waiters must find no entry in order to report the volume as missing rather
// than grant it.
void LockTable::volume_removed(const std::string& label, LOCKID held) {
  count(held, -1);
  release_waiters(TYPE_VOLUME, label);
}

int LockTable::pending_on(TYPE type, const std::string& key) const {
  int n = 0;
  for (const LockWait& w : waits_)
    if (w.type == type)
      for (const LockElement& e : w.elements)
        if (e.status == STATUS_PENDING && e.key == key) ++n;
  return n;
}

// Example: lock 5 holds A and waits for B, which lock 7 holds. When 7 asks for A, the call with
// mine 7 and holder 5 returns 5's element for B. The pointer leads into the waits, so use it
// before they change.
const LockElement* LockTable::deadlock_with(LOCKID mine, LOCKID holder) const {
  for (const LockWait& w : waits_) {
    if (w.lock_id != holder) continue;
    for (const LockElement& e : w.elements) {
      if (e.status != STATUS_PENDING) continue;
      const LockHold* h = find_hold(w.type, e.key);
      if (h != nullptr && h->id == mine) return &e;
    }
  }
  return nullptr;
}

void LockTable::wait(LockWait w) {
  count(w.lock_id, 1);
  waits_.push_back(std::move(w));
}

void LockTable::wait(const Request& r, LockResult result, const std::string& user) {
  LockWait w;
  w.type = result.type;
  w.lock_id = result.lock_id;
  w.user = user;
  w.elements = std::move(result.elements);
  // The message bytes are copied, because the answer is made later from this copy.
  w.keep(r);
  wait(std::move(w));
}

// Requests are tried in the order they began to wait, and one element is served per call. The
// resource must be free already, as set_hold overwrites whoever is in it.
void LockTable::release_waiters(TYPE type, const std::string& key) {
  LockHold* h = hold_of(type, key);
  for (auto it = waits_.begin(); it != waits_.end(); ++it) {
    if (it->type != type) continue;
    for (LockElement& e : it->elements) {
      if (e.status != STATUS_PENDING || e.key != key) continue;
      if (h == nullptr) {
        e.status = type == TYPE_DRIVE ? STATUS_DRIVE_NOT_IN_LIBRARY : STATUS_VOLUME_NOT_IN_LIBRARY;
      } else {
        set_hold(*h, it->lock_id, it->user, now_());
        e.status = STATUS_SUCCESS;
      }
      finish_if_done(it, STATUS_SUCCESS);
      // finish_if_done may have erased the request, so neither `it` nor `e` may be used after it.
      return;
    }
  }
}

void LockTable::finish_if_done(Waits::iterator it, STATUS whole) {
  for (const LockElement& e : it->elements)
    if (e.status == STATUS_PENDING) return;
  // Only the count for waiting is dropped. Resources granted to the request still count, so its id
  // stays in use while it holds any.
  count(it->lock_id, -1);
  finished_.push_back(FinishedWait{std::move(*it), whole});
  waits_.erase(it);
}

void LockTable::cancel_waits_on(TYPE type, const std::string& key) {
  for (std::size_t i = 0; i < waits_.size();) {
    bool touched = false;
    if (waits_[i].type == type)
      for (LockElement& e : waits_[i].elements)
        if (e.status == STATUS_PENDING && e.key == key) {
          e.status = STATUS_LOCK_FAILED;
          touched = true;
        }
    std::size_t before = waits_.size();
    if (touched) finish_if_done(waits_.begin() + static_cast<std::ptrdiff_t>(i), STATUS_SUCCESS);
    // If the request was finished and erased, the next one has moved to index i, so i advances
    // only when the size is unchanged.
    if (waits_.size() == before) ++i;
  }
}

bool LockTable::cancel_request(MESSAGE_ID message_id) {
  for (auto it = waits_.begin(); it != waits_.end(); ++it) {
    if (it->message_id != message_id) continue;
    for (LockElement& e : it->elements)
      if (e.status == STATUS_PENDING) e.status = STATUS_CANCELLED;
    // No element is pending now, so this is certain to finish and erase the request.
    finish_if_done(it, STATUS_CANCELLED);
    return true;
  }
  return false;
}

std::vector<FinishedWait> LockTable::take_finished() {
  std::vector<FinishedWait> out;
  out.swap(finished_);
  return out;
}

// Asks about waiting, not about holding locks: a request that has finished is no longer found,
// even before its answer is taken.
bool LockTable::holds(MESSAGE_ID message_id) const {
  for (const LockWait& w : waits_)
    if (w.message_id == message_id) return true;
  return false;
}

}  // namespace ssisim::library
