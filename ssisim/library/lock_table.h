// The library's lock table: which lock holds each drive and volume, the lock
// requests that wait for resources other locks hold, deadlocks between them,
// and the lock ids handed out.
//
// A hold lives on its drive or volume in the model, so that it is saved and
// undone with the rest of the entry; the table changes holds only through
// its own calls, which keep a count of the holders of every lock id, so that
// a new lock id is found without looking at the library. The waiting
// requests are the table's own; a change that fails puts them back with
// restore().
#ifndef SSISIM_LIBRARY_LOCK_TABLE_H
#define SSISIM_LIBRARY_LOCK_TABLE_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "library/model.h"
#include "library/results.h"
#include "protocol/profile.h"

namespace ssisim::library {

// A copy of a request that is answered later.
struct KeptRequest {
  MESSAGE_ID message_id = 0;
  int32_t wire_version = VERSION4;
  std::vector<uint8_t> message;
  void keep(const Request& r) {
    message_id = r.message_id;
    wire_version = r.wire_version;
    message.assign(r.message, r.message + r.length);
  }
  Request request() const {
    Request r;
    r.message = message.data();
    r.length = message.size();
    r.message_id = message_id;
    r.wire_version = wire_version;
    return r;
  }
};

// A lock request that waits for resources other locks hold.
struct LockWait : KeptRequest {
  TYPE type = TYPE_DRIVE;
  LOCKID lock_id = 0;
  std::string user;
  std::vector<LockElement> elements;
};

// A lock request that no longer waits and is to be answered, with the
// status of the whole request.
struct FinishedWait {
  LockWait wait;
  STATUS whole = STATUS_SUCCESS;
  LockResult result() const { return LockResult{wait.type, wait.lock_id, whole, wait.elements}; }
};

class LockTable {
 public:
  using Waits = std::deque<LockWait>;

  // `now` gives the time a lock is granted at, in seconds since the epoch.
  LockTable(Model& model, std::function<int64_t()> now) : model_(model), now_(std::move(now)) {}

  // Counts the holders of every lock id afresh: after the model was loaded
  // or replaced.
  void recount();

  // The waiting requests, as a change found them.
  const Waits& waits() const { return waits_; }
  // Puts the waiting requests back after the model undid a change.
  void restore(Waits waits);

  // The hold of a drive (`key` its key as text) or a volume; null when the
  // library has no such drive or volume.
  LockHold* hold_of(TYPE type, const std::string& key);
  // The same for reading only: the entry is not handed out for a change.
  const LockHold* find_hold(TYPE type, const std::string& key) const;

  // The next lock id no drive, volume or waiting request uses, counting on
  // from the last one handed out and wrapping after 32767; 0 when every id
  // is taken.
  LOCKID new_lock_id();

  // Gives the resource to lock `id` of `user` from `since` on, or frees it
  // (id 0).
  void set_hold(LockHold& hold, LOCKID id, const std::string& user, int64_t since);
  void free_hold(LockHold& hold) { set_hold(hold, 0, std::string(), 0); }

  // A volume that held lock `held` left the library: the oldest request
  // waiting for it learns that it is gone.
  void volume_removed(const std::string& label, LOCKID held);

  // How many lock requests wait for the resource.
  int pending_on(TYPE type, const std::string& key) const;

  // With lock `mine` about to wait for a resource that lock `holder` holds:
  // a resource `mine` holds that `holder` already waits for, if any.
  const LockElement* deadlock_with(LOCKID mine, LOCKID holder) const;

  // A lock request begins to wait.
  void wait(LockWait w);
  // The lock request `r` waits with what `result` granted and refused.
  void wait(const Request& r, LockResult result, const std::string& user);

  // A resource became free: the oldest lock waiting for it gets it, and a
  // lock request that no longer waits for anything is finished.
  void release_waiters(TYPE type, const std::string& key);

  // Clearing a lock also ends the waits for the resource: those elements
  // fail, and requests left waiting for nothing are finished.
  void cancel_waits_on(TYPE type, const std::string& key);

  // Ends the wait of the request `message_id`: its pending elements are
  // cancelled (what it was granted stays with its lock id) and it is
  // finished with STATUS_CANCELLED. False when no such request waits.
  bool cancel_request(MESSAGE_ID message_id);

  // The requests finished since the last call, in the order they finished.
  std::vector<FinishedWait> take_finished();

  bool holds(MESSAGE_ID message_id) const;

 private:
  static constexpr int LOCK_IDS = 32768;  // ids 1 to 32767 are handed out
  static bool counted(LOCKID id) { return id > 0 && static_cast<int>(id) < LOCK_IDS; }
  void count(LOCKID id, int delta);
  bool in_use(LOCKID id) const { return (used_[static_cast<std::size_t>(id) / 64] >> (id % 64)) & 1; }
  // The first id from `from` to `to` that nobody uses, or 0.
  LOCKID first_unused(int from, int to) const;
  void finish_if_done(Waits::iterator it, STATUS whole);

  Model& model_;
  std::function<int64_t()> now_;
  Waits waits_;
  std::vector<FinishedWait> finished_;
  // Holders of each lock id (drives, volumes and waiting requests), and a
  // bit for each id with any.
  std::vector<uint32_t> holders_ = std::vector<uint32_t>(LOCK_IDS, 0);
  std::array<uint64_t, LOCK_IDS / 64> used_{};
};

}  // namespace ssisim::library

#endif
