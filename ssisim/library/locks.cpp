// The library's lock commands: lock, unlock and clear on the lock table,
// and the lock query.
#include <algorithm>
#include <cstring>

#include "library/commands.h"
#include "library/requests.h"

namespace ssisim::library {

namespace {

// A resource a lock command names.
struct Resource {
  std::string key;  // drive key as text or the volume label
  // Zero-filled, because the id copied in may be shorter than the field and the whole field is
  // copied into the results.
  uint8_t id[RESOURCE_ID_SIZE] = {};
  // Becomes false only for a volume label that fails valid_label. Such an entry stays in the list
  // so that it gets its own status.
  bool valid = true;
};

std::string drive_key(const DRIVEID& id) { return std::to_string(key_of(id)); }

// Any type other than TYPE_DRIVE is treated as a volume.
TYPE type_of(const LOCK_REQUEST& body) { return body.type == TYPE_DRIVE ? TYPE_DRIVE : TYPE_VOLUME; }

// Keeps the request's order and its duplicates, so the elements of a result line up with what was
// asked.
std::vector<Resource> resources_of(const LOCK_REQUEST& body) {
  const TYPE type = type_of(body);
  std::vector<Resource> out;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    Resource res;
    if (type == TYPE_DRIVE) {
      std::memcpy(res.id, &body.identifier.drive_id[i], sizeof(DRIVEID));
      res.key = drive_key(body.identifier.drive_id[i]);
    } else {
      VOLID vol = body.identifier.volume_id[i];
      // The terminator is set in a local copy, so a label that fills its field can still be read
      // as text and the request stays unchanged.
      vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
      std::memcpy(res.id, &vol, sizeof vol);
      res.key = label_of(vol);
      res.valid = valid_label(res.key);
    }
    out.push_back(std::move(res));
  }
  return out;
}

// The drives (`type` TYPE_DRIVE) or volumes whose lock id `selected` picks,
// in key order.
template <typename Selected>
std::vector<Resource> locked_resources(const Model& model, TYPE type, Selected selected) {
  std::vector<Resource> out;
  if (type == TYPE_DRIVE) {
    for (const auto& [k, d] : model.drives)
      if (selected(d.lock.id)) {
        Resource res;
        std::memcpy(res.id, &d.id, sizeof d.id);
        res.key = drive_key(d.id);
        out.push_back(res);
      }
  } else {
    for (const auto& [label, v] : model.volumes)
      if (selected(v.lock.id)) {
        Resource res;
        // The model keys volumes by label, so the id for the answer is made from the label.
        VOLID vol = volid_of(label);
        std::memcpy(res.id, &vol, sizeof vol);
        res.key = label;
        out.push_back(res);
      }
  }
  return out;
}

STATUS absent(TYPE type) { return type == TYPE_DRIVE ? STATUS_DRIVE_NOT_IN_LIBRARY : STATUS_VOLUME_NOT_IN_LIBRARY; }

LockElement element_of(const Resource& res) {
  LockElement e;
  e.key = res.key;
  std::memcpy(e.id, res.id, sizeof e.id);
  return e;
}

}  // namespace

// Each resource is decided on its own, and a refusal does not take back earlier grants. With WAIT
// set, asking for A, which is free, and B, held by lock 7, gives success for A and pending for B;
// A is held from now on. The wait itself is recorded by the caller, when `waits` is set.
LockResult lock(LockTable& locks, const LOCK_REQUEST& body, const Asked& asked, const std::string& user, int64_t now) {
  LockResult result;
  result.type = type_of(body);
  std::vector<Resource> resources = resources_of(body);
  const bool wait = (asked.extended & WAIT) != 0;
  LOCKID id = asked.lock_id;
  if (id < 0) return LockResult{result.type, id, STATUS_INVALID_LOCKID, {}, false};
  // A request without a lock id gets one new id, shared by all its resources.
  if (id == 0 && (id = locks.new_lock_id()) == 0)
    return LockResult{result.type, 0, STATUS_LOCK_FAILED, {}, false};  // every lock id is taken
  result.lock_id = id;
  for (const Resource& res : resources) {
    LockElement e = element_of(res);
    LockHold* h = res.valid ? locks.hold_of(result.type, res.key) : nullptr;
    if (!res.valid) {
      e.status = STATUS_INVALID_VOLUME;
    } else if (h == nullptr) {
      e.status = absent(result.type);
    } else if (h->id == 0 || h->id == id) {
      // A resource this lock holds already, or one named twice in the request, succeeds and keeps
      // its first user and time.
      if (h->id == 0) locks.set_hold(*h, id, user, now);
      e.status = STATUS_SUCCESS;
    } else if (const LockElement* other = locks.deadlock_with(id, h->id)) {
      e.status = STATUS_DEADLOCK;
      std::memcpy(e.other, other->id, sizeof e.other);
    } else if (wait) {
      e.status = STATUS_PENDING;
      result.waits = true;
    } else {
      e.status = STATUS_LOCK_FAILED;
    }
    result.elements.push_back(e);
  }
  return result;
}

LockResult unlock(const Model& model, LockTable& locks, const LOCK_REQUEST& body, const Asked& asked, bool clear) {
  const TYPE type = type_of(body);
  std::vector<Resource> resources = resources_of(body);
  const LOCKID id = asked.lock_id;
  // Id 0 marks a free resource, so an unlock has to come with a real id. A clear needs none, as it
  // frees whoever holds the resource.
  if (!clear && id <= 0) return LockResult{type, id, STATUS_INVALID_LOCKID, {}, false};
  // An unlock without a list releases everything the lock holds.
  if (!clear && resources.empty()) resources = locked_resources(model, type, [&](LOCKID held) { return held == id; });
  LockResult result{type, clear ? LOCKID{0} : id, STATUS_SUCCESS, {}, false};
  for (const Resource& res : resources) {
    LockElement e = element_of(res);
    LockHold* h = res.valid ? locks.hold_of(type, res.key) : nullptr;
    if (!res.valid)
      e.status = STATUS_INVALID_VOLUME;
    else if (h == nullptr)
      e.status = absent(type);
    else if (h->id == 0)
      e.status = type == TYPE_DRIVE ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
    else if (!clear && h->id != id)
      e.status = STATUS_INCORRECT_LOCKID;
    else {
      // The order matters. The hold is freed first, so that it can be granted again. A clear then
      // fails the waits for it, so release_waiters finds nobody and the resource stays free; after
      // a plain unlock the oldest waiter gets it at once.
      locks.free_hold(*h);
      e.status = STATUS_SUCCESS;
      if (clear) locks.cancel_waits_on(type, res.key);
      locks.release_waiters(type, res.key);
    }
    // For a clear, a resource that was free already counts as done, while an unlock reports it as
    // available.
    if (clear && e.status == STATUS_DRIVE_AVAILABLE) e.status = STATUS_SUCCESS;
    if (clear && e.status == STATUS_VOLUME_AVAILABLE) e.status = STATUS_SUCCESS;
    result.elements.push_back(e);
  }
  return result;
}

QueryLockResult query_lock(const Model& model, LockTable& locks, const LOCK_REQUEST& body, const Asked& asked,
                           int64_t now) {
  QueryLockResult result;
  result.type = type_of(body);
  const TYPE type = result.type;
  std::vector<Resource> resources = resources_of(body);
  const LOCKID id = asked.lock_id;
  if (resources.empty()) {
    // Everything the header's lock id holds; with lock id 0 every lock.
    resources = locked_resources(model, type, [&](LOCKID held) { return held != 0 && (id == 0 || held == id); });
  }
  for (const Resource& res : resources) {
    LockInfo info;
    std::memcpy(info.id, res.id, sizeof info.id);
    // Looked up for reading only, so a query does not take entries out for a change.
    const LockHold* h = res.valid ? locks.find_hold(type, res.key) : nullptr;
    if (!res.valid)
      info.status = STATUS_INVALID_VOLUME;
    else if (h == nullptr)
      info.status = absent(type);
    else if (h->id == 0)
      info.status = type == TYPE_DRIVE ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
    else
      info.status = STATUS_SUCCESS;
    if (h != nullptr && h->id != 0) {
      info.lock_id = h->id;
      // Kept within the unsigned field: if the clock went back, so that now is 100 and since is
      // 130, the result is 0 and not a huge number.
      info.held_seconds = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(0, now - h->since), UINT32_MAX));
      info.user = h->user;
    }
    // Filled in for any resource that exists, held or not; an invalid or absent one keeps the
    // default.
    if (h != nullptr) info.pending = static_cast<uint32_t>(locks.pending_on(type, res.key));
    result.entries.push_back(std::move(info));
  }
  return result;
}

}  // namespace ssisim::library
