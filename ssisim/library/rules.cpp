// The lookups and checks the library's commands share.
#include "library/rules.h"

#include <algorithm>

namespace ssisim::library {

const Lsm* find_lsm(const Model& model, const LSMID& id) {
  auto it = model.lsms.find(key_of(id));
  return it == model.lsms.end() ? nullptr : &it->second;
}

const Acs* find_acs(const Model& model, ACS id) {
  auto it = model.acss.find(key_of(id));
  return it == model.acss.end() ? nullptr : &it->second;
}

// The ACS is judged before the LSM, so an offline ACS is the answer even when the LSM id does not
// exist. drive_usable and cap_usable start from this result and add only the state of their own
// device.
STATUS lsm_usable(const Model& model, const LSMID& id) {
  const Acs* a = find_acs(model, id.acs);
  if (a == nullptr) return STATUS_ACS_NOT_IN_LIBRARY;
  if (a->state != STATE_ONLINE) return STATUS_ACS_OFFLINE;
  const Lsm* l = find_lsm(model, id);
  if (l == nullptr) return STATUS_LSM_NOT_IN_LIBRARY;
  if (l->state != STATE_ONLINE) return STATUS_LSM_OFFLINE;
  return STATUS_SUCCESS;
}

STATUS drive_usable(const Model& model, const Drive& d) {
  STATUS s = lsm_usable(model, d.id.panel_id.lsm_id);
  if (s != STATUS_SUCCESS) return s;
  return d.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_DRIVE_OFFLINE;
}

// With lock 7 held, request 7 passes, request 0 is told the resource is in use, and request 9 gets
// the wrong-lock status. An unlocked resource (id 0) accepts whatever id the request carries.
STATUS lock_check(const LockHold& hold, LOCKID request, bool drive) {
  if (hold.id == 0 || hold.id == request) return STATUS_SUCCESS;
  if (request == 0) return drive ? STATUS_DRIVE_IN_USE : STATUS_VOLUME_IN_USE;
  return STATUS_INCORRECT_LOCKID;
}

Drive* usable_drive(Model& model, const DRIVEID& id, LOCKID lock, STATUS& s) {
  Drive* d = model.drives.edit(key_of(id));
  if (d == nullptr) {
    s = STATUS_DRIVE_NOT_IN_LIBRARY;
    return nullptr;
  }
  // The robot's reach is settled before the lock, so a locked drive in an offline LSM answers with
  // the LSM's status.
  if ((s = drive_usable(model, *d)) != STATUS_SUCCESS || (s = lock_check(d->lock, lock, true)) != STATUS_SUCCESS)
    return nullptr;
  return d;
}

// Both ends of the mount are written together, while the home cell stays with the volume. A
// cleaning cartridge counts one use per mount, and the count stops at 65535.
void move_to_drive(Volume& v, Drive& d) {
  v.in_drive = true;
  v.drive = d.id;
  d.volume = v.label;
  if (v.cleaning && v.cur_use < 0xFFFF) ++v.cur_use;
}

Cap* resolve_cap(Model& model, const CAPID& id, bool prefer_loaded, STATUS& status) {
  status = STATUS_SUCCESS;
  // A fully named CAP is returned whatever its state or priority; callers that need it online ask
  // cap_usable.
  if (id.cap >= 0 && id.lsm_id.lsm >= 0 && id.lsm_id.acs >= 0) {
    Cap* c = model.caps.edit(key_of(id));
    if (c == nullptr) status = STATUS_CAP_NOT_IN_LIBRARY;
    return c;
  }
  const Cap* best = nullptr;
  for (const auto& [k, c] : model.caps) {
    if (id.lsm_id.acs >= 0 && c.id.lsm_id.acs != id.lsm_id.acs) continue;
    if (id.lsm_id.lsm >= 0 && c.id.lsm_id.lsm != id.lsm_id.lsm) continue;
    if (id.cap >= 0 && c.id.cap != id.cap) continue;
    if (c.priority <= 0 || c.state != STATE_ONLINE) continue;
    // With prefer_loaded, a loaded CAP of priority 1 ranks 101 and beats an empty one of priority
    // 5. On equal ranks the CAP met first stays, because the comparison below is strict.
    auto rank = [&](const Cap& x) { return (prefer_loaded && !x.waiting.empty() ? 100 : 0) + x.priority; };
    if (best == nullptr || rank(c) > rank(*best)) best = &c;
  }
  if (best == nullptr) status = STATUS_NO_CAP_AVAILABLE;
  return best == nullptr ? nullptr : model.caps.edit(key_of(best->id));
}

STATUS cap_usable(const Model& model, const Cap& c) {
  STATUS s = lsm_usable(model, c.id.lsm_id);
  if (s != STATUS_SUCCESS) return s;
  return c.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_CAP_OFFLINE;
}

STATUS place(Model& model, const std::string& label, MEDIA_TYPE media, const Cap& cap) {
  if (!valid_label(label)) return STATUS_INVALID_VOLUME;
  if (model.volumes.count(label) != 0) return STATUS_DUPLICATE_LABEL;
  if (model.volumes.size() >= MAX_VOLUMES) return STATUS_LIBRARY_FAILURE;
  Volume v;
  v.label = label;
  v.media = media;
  // The cell is written into the local volume, so a full LSM returns with the model's volumes
  // unchanged.
  if (!model.first_free_cell(cap.id.lsm_id, v.home)) return STATUS_LSM_FULL;
  model.volumes.insert(label, std::move(v));
  return STATUS_SUCCESS;
}

MEDIA_TYPE default_media(const Model& model) {
  for (const MediaType& m : model.media)
    if (m.clean != CLN_CART_ALWAYS) return m.code;
  // When all media are cleaning-only the first one serves, and an empty media list gives the
  // unknown type.
  return model.media.empty() ? UNKNOWN_MEDIA_TYPE : model.media.front().code;
}

std::vector<std::string> range_labels(const Model& model, const VOLRANGE& range, STATUS& s) {
  std::vector<std::string> labels;
  VOLID a = range.start_vol_id, b = range.end_vol_id;
  a.external_label[EXTERNAL_LABEL_SIZE] = b.external_label[EXTERNAL_LABEL_SIZE] = '\0';
  std::string first = label_of(a), last = label_of(b);
  s = STATUS_SUCCESS;
  if (!valid_label(first) || !valid_label(last)) {
    s = STATUS_INVALID_VOLUME;
    return labels;
  }
  if (first.size() != last.size() || first > last) {
    s = STATUS_INVALID_RANGE;
    return labels;
  }
  // The map runs in text order, which mixes lengths: between A01 and A05 it also meets A011, which
  // the size test drops.
  for (auto it = model.volumes.lower_bound(first); it != model.volumes.end() && it->first <= last; ++it)
    if (it->first.size() == first.size()) labels.push_back(it->first);
  if (labels.empty()) s = STATUS_VOLUME_NOT_IN_LIBRARY;
  return labels;
}

}  // namespace ssisim::library
