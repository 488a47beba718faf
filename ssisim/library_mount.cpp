// The library profile's mounts, dismounts, scratch mounts, enters and
// ejects, and the lookups and checks they share.
#include "library_profile.h"

#include <algorithm>

namespace ssisim::library {

// Entries a handler may change: within a change the model remembers them.
Drive* LibraryProfile::find_drive(const DRIVEID& id) { return model_.drives.edit(key_of(id)); }

// Null when the label is unknown. The pointer stays valid while other volumes are added or
// removed, as std::map does not move its entries, but ends when this volume is erased.
Volume* LibraryProfile::find_volume(const std::string& label) { return model_.volumes.edit(label); }

const Lsm* LibraryProfile::find_lsm(const LSMID& id) const {
  auto it = model_.lsms.find(key_of(id));
  return it == model_.lsms.end() ? nullptr : &it->second;
}

const Acs* LibraryProfile::find_acs(ACS id) const {
  auto it = model_.acss.find(key_of(id));
  return it == model_.acss.end() ? nullptr : &it->second;
}

STATUS LibraryProfile::lsm_usable(const LSMID& id) const {
  const Acs* a = find_acs(id.acs);
  if (a == nullptr) return STATUS_ACS_NOT_IN_LIBRARY;
  if (a->state != STATE_ONLINE) return STATUS_ACS_OFFLINE;
  const Lsm* l = find_lsm(id);
  if (l == nullptr) return STATUS_LSM_NOT_IN_LIBRARY;
  if (l->state != STATE_ONLINE) return STATUS_LSM_OFFLINE;
  return STATUS_SUCCESS;
}

STATUS LibraryProfile::drive_usable(const Drive& d) const {
  STATUS s = lsm_usable(d.id.panel_id.lsm_id);
  if (s != STATUS_SUCCESS) return s;
  return d.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_DRIVE_OFFLINE;
}

// A free resource or the same lock id passes. With the resource held by lock 7, a request with 7
// succeeds, one with 0 is told it is in use, and one with 9 that its lock id is incorrect.
STATUS LibraryProfile::lock_check(const LockHold& hold, LOCKID request, bool drive) {
  if (hold.id == 0 || hold.id == request) return STATUS_SUCCESS;
  if (request == 0) return drive ? STATUS_DRIVE_IN_USE : STATUS_VOLUME_IN_USE;
  return STATUS_INCORRECT_LOCKID;
}

// Links both sides, the volume's drive and the drive's volume, which have to agree because
// dismount starts from the drive. The volume's home is left as it was. A cleaning cartridge counts
// one use more, and the count stops at 65535.
void LibraryProfile::move_to_drive(Volume& v, Drive& d) {
  v.in_drive = true;
  v.drive = d.id;
  d.volume = v.label;
  if (v.cleaning && v.cur_use < 0xFFFF) ++v.cur_use;
}

void LibraryProfile::mount_final(const Request& r, ResponseList& out, STATUS s, TYPE t, const VOLID& vol, const DRIVEID& drive) {
  MOUNT_RESPONSE_BODY b{};
  if (t == TYPE_DRIVE)
    put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t, &drive, sizeof drive);
  else if (t == TYPE_VOLUME)
    put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t, &vol, sizeof vol);
  else
    put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t);
  b.vol_id = vol;
  b.drive_id = drive;
  out.push_back(make_final(r, &b, sizeof b));
}

// All checks come before move_to_drive, so a refused mount leaves both entries as they were. Their
// order decides which refusal a client sees when several apply.
void LibraryProfile::mount(const Request& r, ResponseList& out) {
  auto body = request_body<MOUNT_REQUEST>(r);
  VOLID vol = body.volume_id;
  vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
  // Only the first drive of the list is used; count is looked at just to refuse an empty list.
  const DRIVEID drive_id = body.drive_id[0];
  auto fail = [&](STATUS s, TYPE t) { mount_final(r, out, s, t, vol, drive_id); };
  if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
  const std::string label = label_of(vol);
  if (!valid_label(label)) return fail(STATUS_INVALID_VOLUME, TYPE_VOLUME);
  Drive* d = find_drive(drive_id);
  if (d == nullptr) return fail(STATUS_DRIVE_NOT_IN_LIBRARY, TYPE_DRIVE);
  Volume* v = find_volume(label);
  if (v == nullptr) return fail(STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME);
  STATUS s = drive_usable(*d);
  if (s != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
  // The home LSM matters only for a volume that is not in a drive. One that is in a drive passes
  // here and is refused further down, after the locks, so a foreign lock is reported before the
  // volume's whereabouts.
  if (!v->in_drive && (s = lsm_usable(v->home.panel_id.lsm_id)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  if ((s = lock_check(d->lock, r.lock_id(), true)) != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
  if ((s = lock_check(v->lock, r.lock_id(), false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  if (v->in_drive) return fail(STATUS_VOLUME_IN_DRIVE, TYPE_VOLUME);
  if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
  if (v->home.panel_id.lsm_id.acs != d->id.panel_id.lsm_id.acs) return fail(STATUS_NOT_IN_SAME_ACS, TYPE_DRIVE);
  if (!model_.compatible(v->media, d->type)) return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
  move_to_drive(*v, *d);
  mount_final(r, out, STATUS_SUCCESS, TYPE_NONE, vol, drive_id);
}

// Null comes with the reason in s; with a drive returned s is STATUS_SUCCESS. Whether the drive is
// empty is left to the caller, since a mount wants it empty and a dismount loaded.
Drive* LibraryProfile::usable_drive(const DRIVEID& id, LOCKID lock, STATUS& s) {
  Drive* d = find_drive(id);
  if (d == nullptr) {
    s = STATUS_DRIVE_NOT_IN_LIBRARY;
    return nullptr;
  }
  if ((s = drive_usable(*d)) != STATUS_SUCCESS || (s = lock_check(d->lock, lock, true)) != STATUS_SUCCESS)
    return nullptr;
  return d;
}

void LibraryProfile::dismount(const Request& r, ResponseList& out) {
  auto body = request_body<DISMOUNT_REQUEST>(r);
  VOLID vol = body.volume_id;
  vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
  const DRIVEID drive_id = body.drive_id;
  auto fail = [&](STATUS s, TYPE t) { mount_final(r, out, s, t, vol, drive_id); };
  // FORCE only drops the comparison of the label; an empty drive or a foreign lock on the drive or
  // the volume still refuses the dismount.
  const bool force = (r.message_options() & FORCE) != 0;
  STATUS s = STATUS_SUCCESS;
  Drive* d = usable_drive(drive_id, r.lock_id(), s);
  if (d == nullptr) return fail(s, TYPE_DRIVE);
  if (d->volume.empty()) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
  if (!force && d->volume != label_of(vol)) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
  // The volume is looked up by what the drive holds, not by the label sent. If the library has no
  // such entry the drive is still emptied.
  Volume* v = find_volume(d->volume);
  if (v != nullptr && (s = lock_check(v->lock, r.lock_id(), false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  // Taken before the drive is cleared: a forced dismount answers with the volume that was really
  // there, which may not be the one asked for.
  VOLID actual = volid_of(d->volume);
  if (v != nullptr) v->in_drive = false;
  d->volume.clear();
  mount_final(r, out, STATUS_SUCCESS, TYPE_NONE, actual, drive_id);
}

void LibraryProfile::mount_scratch(const Request& r, ResponseList& out) {
  auto body = request_body<MOUNT_SCRATCH_REQUEST>(r);
  const POOL pool = body.pool_id;
  const MEDIA_TYPE media = body.media_type;
  const DRIVEID drive_id = body.drive_id[0];
  auto final_body = [&](STATUS s, TYPE t, POOL used, const VOLID& vol) {
    MOUNT_SCRATCH_RESPONSE_BODY b{};
    uint8_t* at = reinterpret_cast<uint8_t*>(&b.message_status);
    POOLID pid{};
    pid.pool = pool;
    if (t == TYPE_DRIVE) put_response_status(at, s, t, &drive_id, sizeof drive_id);
    else if (t == TYPE_POOL) put_response_status(at, s, t, &pid, sizeof pid);
    else put_response_status(at, s, t);
    b.pool_id.pool = used;
    b.drive_id = drive_id;
    b.vol_id = vol;
    out.push_back(make_final(r, &b, sizeof b));
  };
  auto fail = [&](STATUS s, TYPE t) { final_body(s, t, pool, VOLID{}); };
  if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
  if (media != ANY_MEDIA_TYPE && model_.find_media(media) == nullptr) return fail(STATUS_INVALID_MEDIA_TYPE, TYPE_NONE);
  // -1 passes both pool checks and reaches take_scratch as it is; any other pool must lie in 0 to
  // MAX_POOL_ID and exist.
  if (pool != -1 && (pool < 0 || pool > MAX_POOL_ID)) return fail(STATUS_INVALID_POOL, TYPE_POOL);
  if (pool != -1 && model_.pools.count(pool) == 0) return fail(STATUS_POOL_NOT_FOUND, TYPE_POOL);
  STATUS s = STATUS_SUCCESS;
  Drive* d = usable_drive(drive_id, r.lock_id(), s);
  if (d == nullptr) return fail(s, TYPE_DRIVE);
  if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
  if (media != ANY_MEDIA_TYPE && !model_.compatible(media, d->type))
    return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
  auto pick = [&](POOL from) { return model_.take_scratch(from, media, *d, r.lock_id(), [&](const LSMID& l) { return lsm_usable(l) == STATUS_SUCCESS; }); };
  // A first try with the pool asked for. The pool > 0 in the fallback leaves out -1 and the common
  // pool itself, and get cannot give null there because the pool was found above.
  Volume* v = pick(pool);
  // An overflow pool lends from the common pool when it has nothing left.
  if (v == nullptr && pool > 0 && model_.pools.get(pool)->attributes == POOL_ATTRIBUTE_OVERFLOW) v = pick(0);
  if (v == nullptr) return fail(STATUS_SCRATCH_NOT_AVAILABLE, TYPE_POOL);
  // Read before the pool is reset, because the answer names the pool the volume came from. After
  // the next two lines the volume is no scratch volume any more and belongs to pool 0.
  POOL used = v->pool;
  v->scratch = false;
  v->pool = 0;
  move_to_drive(*v, *d);
  final_body(STATUS_SUCCESS, TYPE_NONE, used, volid_of(v->label));
}

// A negative part of the id matches anything, and among the matching online CAPs with a priority
// above 0 the highest rank wins, the first in key order on a tie. A complete id is taken whatever
// its priority or state; the callers check the state with cap_usable.
Cap* LibraryProfile::resolve_cap(const CAPID& id, bool prefer_loaded, STATUS& status) {
  status = STATUS_SUCCESS;
  if (id.cap >= 0 && id.lsm_id.lsm >= 0 && id.lsm_id.acs >= 0) {
    Cap* c = model_.caps.edit(key_of(id));
    if (c == nullptr) status = STATUS_CAP_NOT_IN_LIBRARY;
    return c;
  }
  const Cap* best = nullptr;
  for (const auto& [k, c] : model_.caps) {
    if (id.lsm_id.acs >= 0 && c.id.lsm_id.acs != id.lsm_id.acs) continue;
    if (id.lsm_id.lsm >= 0 && c.id.lsm_id.lsm != id.lsm_id.lsm) continue;
    if (id.cap >= 0 && c.id.cap != id.cap) continue;
    if (c.priority <= 0 || c.state != STATE_ONLINE) continue;
    // Waiting cartridges add 100 when prefer_loaded is set: a loaded CAP of priority 3 ranks 103
    // and beats an empty one of priority 16.
    auto rank = [&](const Cap& x) { return (prefer_loaded && !x.waiting.empty() ? 100 : 0) + x.priority; };
    if (best == nullptr || rank(c) > rank(*best)) best = &c;
  }
  if (best == nullptr) status = STATUS_NO_CAP_AVAILABLE;
  // The scan only reads; edit is called for the winner alone, so the change does not remember
  // every CAP looked at.
  return best == nullptr ? nullptr : model_.caps.edit(key_of(best->id));
}

STATUS LibraryProfile::cap_usable(const Cap& c) const {
  STATUS s = lsm_usable(c.id.lsm_id);
  if (s != STATUS_SUCCESS) return s;
  return c.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_CAP_OFFLINE;
}

Body LibraryProfile::st_cap_fixed(STATUS s, const CAPID& cap) {
  Body b(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
  b.status(0, s, TYPE_CAP, &cap, sizeof cap);
  b.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &cap, sizeof cap);
  return b;
}

void LibraryProfile::cap_refused(const Request& r, ResponseList& out, STATUS s, const CAPID& cap) {
  Body b = st_cap_fixed(s, cap);
  out.push_back(make_final(r, b.data(), b.size()));
}

// Stores the volume only after every check has passed. Since it is stored at once, a label that
// comes twice in one enter is a duplicate the second time, and the next free cell is looked for
// with this volume in place.
STATUS LibraryProfile::place(const std::string& label, MEDIA_TYPE media, const Cap& cap) {
  if (!valid_label(label)) return STATUS_INVALID_VOLUME;
  if (model_.volumes.count(label) != 0) return STATUS_DUPLICATE_LABEL;
  if (model_.volumes.size() >= MAX_VOLUMES) return STATUS_LIBRARY_FAILURE;
  Volume v;
  v.label = label;
  v.media = media;
  if (!model_.first_free_cell(cap.id.lsm_id, v.home)) return STATUS_LSM_FULL;
  model_.volumes.insert(label, std::move(v));
  return STATUS_SUCCESS;
}

// Gives the first medium that is not marked CLN_CART_ALWAYS; if all are, simply the first, and
// UNKNOWN_MEDIA_TYPE when the model has none.
MEDIA_TYPE LibraryProfile::default_media() const {
  for (const MediaType& m : model_.media)
    if (m.clean != CLN_CART_ALWAYS) return m.code;
  return model_.media.empty() ? UNKNOWN_MEDIA_TYPE : model_.media.front().code;
}

void LibraryProfile::enter(const Request& r, ResponseList& out) {
  const bool virtual_enter = (r.extended_options() & VIRTUAL) != 0;
  CAPID cap_id;
  std::vector<std::vector<uint8_t>> elements;
  STATUS s = STATUS_SUCCESS;
  if (virtual_enter) {
    auto body = request_body<VENTER_REQUEST>(r);
    cap_id = body.cap_id;
    Cap* cap = resolve_cap(cap_id, false, s);
    if (cap == nullptr) return cap_refused(r, out, s, cap_id);
    if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
    cap_id = cap->id;
    for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
      VOLID vol = body.volume_id[i];
      vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
      const MEDIA_TYPE media = default_media();
      elements.push_back(volume_element(
          vol, media == UNKNOWN_MEDIA_TYPE ? STATUS_INVALID_MEDIA_TYPE : place(label_of(vol), media, *cap)));
    }
    Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
    return emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }
  auto body = request_body<ENTER_REQUEST>(r);
  cap_id = body.cap_id;
  Cap* cap = resolve_cap(cap_id, true, s);
  if (cap == nullptr) return cap_refused(r, out, s, cap_id);
  if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
  cap_id = cap->id;
  // One load is what the CAP holds; a continuous enter takes every load
  // the operator puts in.
  const bool continuous = (r.extended_options() & CONTINUOUS) != 0;
  // With a CAP of size 40 and 100 volumes waiting, a plain enter takes 40 and leaves 60, a
  // continuous one takes all 100.
  std::size_t take = continuous ? cap->waiting.size() : std::min<std::size_t>(cap->size, cap->waiting.size());
  std::vector<WaitingVolume> load(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
  // The load leaves the waiting list before it is placed, so a cartridge that place refuses does
  // not go back there; its element tells why.
  cap->waiting.erase(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
  for (const WaitingVolume& w : load) {
    VOLID vol = volid_of(w.label);
    elements.push_back(volume_element(vol, place(w.label, w.media, *cap)));
  }
  Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
  emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, std::min<std::size_t>(MAX_ID_COUNT, cap->size));
}

std::vector<std::string> LibraryProfile::range_labels(const VOLRANGE& range, STATUS& s) {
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
  // String order puts A10 between A1 and A2, so a range of A1 to A3 would also walk over A10; the
  // length test drops it. Start and end have equal length by the check above.
  for (auto it = model_.volumes.lower_bound(first); it != model_.volumes.end() && it->first <= last; ++it)
    if (it->first.size() == first.size()) labels.push_back(it->first);
  if (labels.empty()) s = STATUS_VOLUME_NOT_IN_LIBRARY;
  return labels;
}

void LibraryProfile::eject(const Request& r, ResponseList& out) {
  const bool ranges = (r.extended_options() & RANGE) != 0;
  CAPID cap_id{};
  std::vector<std::pair<VOLID, STATUS>> items;  // label and a status that already refuses it
  if (ranges) {
    auto body = request_body<EXT_EJECT_REQUEST>(r);
    cap_id = body.cap_id;
    // Each range is spread out into its volumes; a range that fails adds an item with its first
    // label and the status, which the loop below passes on unchanged.
    each_range_volume(
        body.volume_range, bounded_count(body.count),
        [&](const std::string& l) { items.emplace_back(volid_of(l), STATUS_SUCCESS); },
        [&](const VOLID& first, STATUS s) { items.emplace_back(first, s); });
  } else {
    auto body = request_body<EJECT_REQUEST>(r);
    cap_id = body.cap_id;
    for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
      VOLID vol = body.volume_id[i];
      vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
      items.emplace_back(vol, STATUS_SUCCESS);
    }
  }
  STATUS s = STATUS_SUCCESS;
  Cap* cap = resolve_cap(cap_id, false, s);
  if (cap == nullptr) return cap_refused(r, out, s, cap_id);
  if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
  cap_id = cap->id;
  std::vector<std::vector<uint8_t>> elements;
  // The first status other than a success sticks, and the later tests are skipped. That also
  // guards v, which is used only after the lookup succeeded. A label listed twice is ejected once
  // and is then no longer in the library.
  for (auto& [vol, refused] : items) {
    STATUS e = refused;
    std::string label = label_of(vol);
    Volume* v = nullptr;
    if (e == STATUS_SUCCESS && !valid_label(label)) e = STATUS_INVALID_VOLUME;
    if (e == STATUS_SUCCESS && (v = find_volume(label)) == nullptr) e = STATUS_VOLUME_NOT_IN_LIBRARY;
    if (e == STATUS_SUCCESS && v->in_drive) e = STATUS_VOLUME_IN_DRIVE;
    if (e == STATUS_SUCCESS) e = lock_check(v->lock, r.lock_id(), false);
    if (e == STATUS_SUCCESS) e = lsm_usable(v->home.panel_id.lsm_id);
    if (e == STATUS_SUCCESS && v->home.panel_id.lsm_id.acs != cap_id.lsm_id.acs) e = STATUS_NOT_IN_SAME_ACS;
    if (e == STATUS_SUCCESS) {
      // erase destroys the entry v points to, so the lock id is copied out first for
      // volume_removed.
      const LOCKID held = v->lock.id;
      model_.volumes.erase(label);
      locks_.volume_removed(label, held);
    }
    elements.push_back(volume_element(vol, e, TYPE_CAP, &cap_id, sizeof cap_id));
  }
  Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
  emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, std::min<std::size_t>(MAX_ID_COUNT, cap->size));
}

}  // namespace ssisim::library
