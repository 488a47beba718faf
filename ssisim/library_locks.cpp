// The library profile's lock commands: lock, unlock and clear on the lock
// table, and the lock query.
#include "library_profile.h"

#include <algorithm>
#include <charconv>

namespace ssisim::library {

// Builds the one final response that lock, unlock and clear give, at once or after a wait. whole
// is the status of the request itself; each element carries its own, so a successful request can
// still hold refused elements.
Response LibraryProfile::lock_response(const Request& r, TYPE type, LOCKID lock_id, const std::vector<LockElement>& elements, STATUS whole) {
  const bool drives = type == TYPE_DRIVE;
  Body b(offsetof(LOCK_RESPONSE_BODY, list) + elements.size() * sizeof(VOLUME_STATUS_ELEMENT));
  b.status(0, whole, TYPE_LOCK, &lock_id, sizeof lock_id);
  b.u16(offsetof(RESPONSE_STATUS, identifier), static_cast<uint16_t>(lock_id));
  b.i32(offsetof(LOCK_RESPONSE_BODY, type), type);
  b.u16(offsetof(LOCK_RESPONSE_BODY, count), static_cast<uint32_t>(elements.size()));
  std::size_t at = offsetof(LOCK_RESPONSE_BODY, list);
  for (const LockElement& e : elements) {
    if (drives) {
      b.bytes(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id), e.id, sizeof(DRIVEID));
      if (e.status == STATUS_DEADLOCK) b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, e.other, sizeof(DRIVEID));
      else b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, e.id, sizeof(DRIVEID));
      at += sizeof(IDENTIFIER_STATUS_ELEMENT);
    } else {
      b.bytes(at + offsetof(VOLUME_STATUS_ELEMENT, vol_id), e.id, sizeof(VOLID));
      if (e.status == STATUS_DEADLOCK) b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, e.other, sizeof(VOLID));
      else b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, e.id, sizeof(VOLID));
      at += sizeof(VOLUME_STATUS_ELEMENT);
    }
  }
  b.resize(at);
  Response response = make_final(r, b.data(), b.size());
  // The lock id also goes on the response itself, so a client that sent 0 finds the id made for it
  // there too.
  set_lock_id(response, lock_id);
  return response;
}

// Any type but TYPE_DRIVE is taken as a volume request, and type tells the caller which was
// chosen. The list keeps its order and its duplicates. Only labels are checked here; a bad one
// stays in the list, marked as not valid, so that it gets an element of its own.
std::vector<LibraryProfile::Resource> LibraryProfile::resources_of(const Request& r, TYPE& type) {
  auto body = request_body<LOCK_REQUEST>(r);
  type = body.type == TYPE_DRIVE ? TYPE_DRIVE : TYPE_VOLUME;
  std::vector<Resource> out;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    Resource res;
    if (type == TYPE_DRIVE) {
      std::memcpy(res.id, &body.identifier.drive_id[i], sizeof(DRIVEID));
      res.key = st_drive_key(body.identifier.drive_id[i]);
    } else {
      VOLID vol = body.identifier.volume_id[i];
      vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
      std::memcpy(res.id, &vol, sizeof vol);
      res.key = label_of(vol);
      res.valid = valid_label(res.key);
    }
    out.push_back(std::move(res));
  }
  return out;
}

// Takes each resource on its own and keeps what it got even if a later one is refused; nothing is
// rolled back here. One element that has to wait holds back the whole answer.
void LibraryProfile::lock(const Request& r, ResponseList& out) {
  TYPE type;
  std::vector<Resource> resources = resources_of(r, type);
  const bool wait = (r.extended_options() & WAIT) != 0;
  LOCKID id = r.lock_id();
  if (id < 0) {
    std::vector<LockElement> none;
    out.push_back(lock_response(r, type, id, none, STATUS_INVALID_LOCKID));
    return;
  }
  // Lock id 0 asks for a new one. The assignment runs only for 0, so an id the client sent is
  // kept.
  if (id == 0 && (id = locks_.new_lock_id()) == 0) {
    std::vector<LockElement> none;
    out.push_back(lock_response(r, type, 0, none, STATUS_LOCK_FAILED));  // every lock id is taken
    return;
  }
  LockWait pending;
  pending.type = type;
  pending.lock_id = id;
  pending.user = request_user(r);
  const int64_t now = config_.wall_seconds();
  bool waiting = false;
  for (const Resource& res : resources) {
    LockElement e;
    e.key = res.key;
    std::memcpy(e.id, res.id, sizeof e.id);
    LockHold* h = res.valid ? locks_.hold_of(type, res.key) : nullptr;
    if (!res.valid) {
      e.status = STATUS_INVALID_VOLUME;
    } else if (h == nullptr) {
      e.status = absent(type);
    } else if (h->id == 0 || h->id == id) {
      // A resource this lock already holds succeeds without a new set_hold, so its user and start
      // time stay; a resource listed twice succeeds twice.
      if (h->id == 0) locks_.set_hold(*h, id, pending.user, now);
      e.status = STATUS_SUCCESS;
    } else if (const LockElement* other = locks_.deadlock_with(id, h->id)) {
      // The deadlock test comes before the look at wait, so a deadlock is reported even to a
      // request that did not ask to wait.
      e.status = STATUS_DEADLOCK;
      std::memcpy(e.other, other->id, sizeof e.other);
    } else if (wait) {
      e.status = STATUS_PENDING;
      waiting = true;
    } else {
      e.status = STATUS_LOCK_FAILED;
    }
    pending.elements.push_back(e);
  }
  if (!waiting) {
    out.push_back(lock_response(r, type, id, pending.elements, STATUS_SUCCESS));
    return;
  }
  // Nothing is answered now. keep has to run before the move, since the later answer is built from
  // the request held in the wait.
  pending.keep(r);
  locks_.wait(std::move(pending));
}

// Turns each finished wait into the same kind of response an immediate lock gives, queued in
// ready_ under the message id of the request that waited.
void LibraryProfile::answer_finished_waits() {
  for (FinishedWait& f : locks_.take_finished()) {
    const LockWait& w = f.wait;
    ready_.push_back(Deferred{w.message_id, lock_response(w.request(), w.type, w.lock_id, w.elements, f.whole)});
  }
}

void LibraryProfile::unlock(const Request& r, ResponseList& out) {
  TYPE type;
  std::vector<Resource> resources = resources_of(r, type);
  const bool clear = r.command() == COMMAND_CLEAR_LOCK;
  const LOCKID id = r.lock_id();
  std::vector<LockElement> elements;
  // An unlock must name a positive lock id; a clear works on whatever lock holds the resource and
  // ignores the id.
  if (!clear && id <= 0) {
    out.push_back(lock_response(r, type, id, elements, STATUS_INVALID_LOCKID));
    return;
  }
  // An unlock without a list releases everything the lock holds.
  if (!clear && resources.empty()) resources = locked_resources(type, [&](LOCKID held) { return held == id; });
  for (const Resource& res : resources) {
    LockElement e;
    e.key = res.key;
    std::memcpy(e.id, res.id, sizeof e.id);
    LockHold* h = res.valid ? locks_.hold_of(type, res.key) : nullptr;
    if (!res.valid) e.status = STATUS_INVALID_VOLUME;
    else if (h == nullptr) e.status = absent(type);
    else if (h->id == 0) e.status = type == TYPE_DRIVE ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
    else if (!clear && h->id != id) e.status = STATUS_INCORRECT_LOCKID;
    else {
      // The hold is freed first. A clear then cancels the waits on the resource before
      // release_waiters runs, so that none of them is handed the lock just cleared.
      locks_.free_hold(*h);
      e.status = STATUS_SUCCESS;
      if (clear) locks_.cancel_waits_on(type, res.key);
      locks_.release_waiters(type, res.key);
    }
    // Clearing a resource nobody holds counts as done: the available status becomes a success. For
    // an unlock it stays as it is.
    if (clear && e.status == STATUS_DRIVE_AVAILABLE) e.status = STATUS_SUCCESS;
    if (clear && e.status == STATUS_VOLUME_AVAILABLE) e.status = STATUS_SUCCESS;
    elements.push_back(e);
  }
  out.push_back(lock_response(r, type, clear ? 0 : id, elements, STATUS_SUCCESS));
}

void LibraryProfile::query_lock(const Request& r, ResponseList& out) {
  TYPE type;
  std::vector<Resource> resources = resources_of(r, type);
  const LOCKID id = r.lock_id();
  // A list, when given, is reported whoever holds its entries; the header's lock id then plays no
  // part.
  if (resources.empty()) {
    // Everything the header's lock id holds; with lock id 0 every lock.
    resources = locked_resources(type, [&](LOCKID held) { return held != 0 && (id == 0 || held == id); });
  }
  const bool drives = type == TYPE_DRIVE;
  const std::size_t entry = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
  const std::size_t per = std::min<std::size_t>(MAX_ID_COUNT, (MAX_RESPONSE_BODY_SIZE - offsetof(QUERY_LOCK_RESPONSE_BODY, list)) / entry);
  const int64_t now = config_.wall_seconds();
  std::vector<std::vector<uint8_t>> entries;
  for (const Resource& res : resources) {
    std::vector<uint8_t> e(entry);
    // The fields from lock_id on are addressed with offsets taken from DRV_LOCK_INFO for volumes
    // too, so both structs must lay them out alike from there.
    const std::size_t info = drives ? offsetof(DRV_LOCK_INFO, lock_id) : offsetof(VOL_LOCK_INFO, lock_id);
    std::memcpy(e.data(), res.id, drives ? sizeof(DRIVEID) : sizeof(VOLID));
    LockHold* h = res.valid ? locks_.hold_of(type, res.key) : nullptr;
    STATUS s;
    if (!res.valid) s = STATUS_INVALID_VOLUME;
    else if (h == nullptr) s = absent(type);
    else if (h->id == 0) s = drives ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
    else s = STATUS_SUCCESS;
    if (h != nullptr && h->id != 0) {
      store_be16(e.data() + info, static_cast<uint16_t>(h->id));
      // A clock set back gives 0 and a huge span stops at UINT32_MAX: for a lock held since 1000,
      // a query at 1060 gives 60 and one at 990 gives 0.
      int64_t held = std::max<int64_t>(0, now - h->since);
      store_be32(e.data() + info + after_lock_id(offsetof(DRV_LOCK_INFO, lock_duration)), static_cast<uint32_t>(std::min<int64_t>(held, UINT32_MAX)));
      std::memcpy(e.data() + info + after_lock_id(offsetof(DRV_LOCK_INFO, user_id)), h->user.data(), std::min<std::size_t>(h->user.size(), MAX_USER_LENGTH));
    }
    if (h != nullptr) store_be32(e.data() + info + after_lock_id(offsetof(DRV_LOCK_INFO, lock_pending)), static_cast<uint32_t>(locks_.pending_on(type, res.key)));
    store_be32(e.data() + info + after_lock_id(offsetof(DRV_LOCK_INFO, status)), static_cast<uint32_t>(s));
    entries.push_back(std::move(e));
  }
  Body fixed(offsetof(QUERY_LOCK_RESPONSE_BODY, list));
  fixed.status(0, STATUS_SUCCESS, TYPE_LOCK);
  fixed.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type), type);
  emit_list(r, out, fixed, offsetof(QUERY_LOCK_RESPONSE_BODY, count), entry, entries, per);
}

}  // namespace ssisim::library
