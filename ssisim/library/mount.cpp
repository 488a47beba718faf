// The library's mounts, dismounts, scratch mounts, enters and ejects.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "library/commands.h"
#include "library/requests.h"
#include "library/rules.h"

namespace ssisim::library {

// Carries out the requests that move cartridges: mounts and dismounts on one drive, and enters and
// ejects through a CAP. The drive requests check everything first and return at the first refusal,
// so the order of the checks decides which status the caller sees, and volume and drive are
// altered only after the last one. Enters and ejects stop early only for an unusable CAP;
// otherwise each cartridge gets its own status and a refused one does not hold up the rest. The
// two forms of eject build a list of items and share eject_items().
MountResult mount(Model& model, const MOUNT_REQUEST& body, const Asked& asked) {
  VOLID vol = body.volume_id;
  // Ends the label at its full length, since the record comes from the request and is also sent
  // back in the reply.
  vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
  const DRIVEID drive_id = body.drive_id[0];
  auto fail = [&](STATUS s, TYPE t) { return MountResult{s, t, vol, drive_id}; };
  if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
  const std::string label = label_of(vol);
  if (!valid_label(label)) return fail(STATUS_INVALID_VOLUME, TYPE_VOLUME);
  Drive* d = model.drives.edit(key_of(drive_id));
  if (d == nullptr) return fail(STATUS_DRIVE_NOT_IN_LIBRARY, TYPE_DRIVE);
  Volume* v = model.volumes.edit(label);
  if (v == nullptr) return fail(STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME);
  STATUS s = drive_usable(model, *d);
  if (s != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
  // The home LSM matters only while the volume lies in its cell. A volume that is mounted already
  // passes on to the lock checks and is then refused as being in a drive.
  if (!v->in_drive && (s = lsm_usable(model, v->home.panel_id.lsm_id)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  if ((s = lock_check(d->lock, asked.lock_id, true)) != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
  if ((s = lock_check(v->lock, asked.lock_id, false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  if (v->in_drive) return fail(STATUS_VOLUME_IN_DRIVE, TYPE_VOLUME);
  if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
  if (v->home.panel_id.lsm_id.acs != d->id.panel_id.lsm_id.acs) return fail(STATUS_NOT_IN_SAME_ACS, TYPE_DRIVE);
  if (!model.compatible(v->media, d->type)) return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
  move_to_drive(*v, *d);
  return MountResult{STATUS_SUCCESS, TYPE_NONE, vol, drive_id};
}

// Without FORCE the label in the request must be the one in the drive. With FORCE it is ignored
// and whatever is loaded comes out, but an empty drive and a volume whose lock check fails are
// still refused.
MountResult dismount(Model& model, const DISMOUNT_REQUEST& body, const Asked& asked) {
  VOLID vol = body.volume_id;
  vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
  const DRIVEID drive_id = body.drive_id;
  auto fail = [&](STATUS s, TYPE t) { return MountResult{s, t, vol, drive_id}; };
  const bool force = (asked.options & FORCE) != 0;
  STATUS s = STATUS_SUCCESS;
  Drive* d = usable_drive(model, drive_id, asked.lock_id, s);
  if (d == nullptr) return fail(s, TYPE_DRIVE);
  if (d->volume.empty()) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
  if (!force && d->volume != label_of(vol)) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
  // v can be null when the drive names a volume the table does not have; the drive is emptied all
  // the same.
  Volume* v = model.volumes.edit(d->volume);
  if (v != nullptr && (s = lock_check(v->lock, asked.lock_id, false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
  // Taken before the drive's label is cleared. The reply names the cartridge that really came out,
  // which under FORCE may differ from the one asked for.
  VOLID actual = volid_of(d->volume);
  // The home cell was kept during the mount, so clearing the flag is enough to put the volume back
  // there.
  if (v != nullptr) v->in_drive = false;
  d->volume.clear();
  return MountResult{STATUS_SUCCESS, TYPE_NONE, actual, drive_id};
}

ScratchMountResult mount_scratch(Model& model, const MOUNT_SCRATCH_REQUEST& body, const Asked& asked) {
  const POOL pool = body.pool_id;
  const MEDIA_TYPE media = body.media_type;
  const DRIVEID drive_id = body.drive_id[0];
  auto fail = [&](STATUS s, TYPE t) { return ScratchMountResult{s, t, pool, pool, drive_id, VOLID{}}; };
  if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
  if (media != ANY_MEDIA_TYPE && model.find_media(media) == nullptr) return fail(STATUS_INVALID_MEDIA_TYPE, TYPE_NONE);
  // Pool -1 means any pool. Being out of range and being absent are told apart: 65535 is invalid,
  // while 7 is not found if the library has no pool 7.
  if (pool != -1 && (pool < 0 || pool > MAX_POOL_ID)) return fail(STATUS_INVALID_POOL, TYPE_POOL);
  if (pool != -1 && model.pools.count(pool) == 0) return fail(STATUS_POOL_NOT_FOUND, TYPE_POOL);
  STATUS s = STATUS_SUCCESS;
  Drive* d = usable_drive(model, drive_id, asked.lock_id, s);
  if (d == nullptr) return fail(s, TYPE_DRIVE);
  if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
  // Only a media type that was named can be refused here; for ANY_MEDIA_TYPE, take_scratch()
  // leaves out the types the drive cannot read.
  if (media != ANY_MEDIA_TYPE && !model.compatible(media, d->type))
    return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
  auto pick = [&](POOL from) {
    return model.take_scratch(from, media, *d, asked.lock_id,
                              [&](const LSMID& l) { return lsm_usable(model, l) == STATUS_SUCCESS; });
  };
  // The fallback below is limited to pools above 0: -1 has already searched all pools, and 0 is
  // the common pool itself. The pool's entry is there, as its presence was checked above.
  Volume* v = pick(pool);
  // An overflow pool lends from the common pool when it has nothing left.
  if (v == nullptr && pool > 0 && model.pools.get(pool)->attributes == POOL_ATTRIBUTE_OVERFLOW) v = pick(0);
  if (v == nullptr) return fail(STATUS_SCRATCH_NOT_AVAILABLE, TYPE_POOL);
  // Read before the volume's pool is reset. After a loan from the common pool the reply gives the
  // pool asked for and 0 as the pool used.
  POOL used = v->pool;
  // The volume stops being scratch as it is mounted, and dismount() does not make it scratch
  // again.
  v->scratch = false;
  v->pool = 0;
  move_to_drive(*v, *d);
  return ScratchMountResult{STATUS_SUCCESS, TYPE_NONE, pool, used, drive_id, volid_of(v->label)};
}

namespace {

// The CAP of an enter or eject when it is there and usable; null and the
// refusal in `refused` otherwise.
Cap* usable_cap(Model& model, const CAPID& id, bool prefer_loaded, CapResult& refused) {
  STATUS s = STATUS_SUCCESS;
  Cap* cap = resolve_cap(model, id, prefer_loaded, s);
  if (cap == nullptr) {
    // No CAP was found, so the refusal repeats the id from the request; the refusal below names
    // the CAP that was actually resolved.
    refused = CapResult{s, id, {}, TYPE_VOLUME, LIST_PER_RESPONSE};
    return nullptr;
  }
  if ((s = cap_usable(model, *cap)) != STATUS_SUCCESS) {
    refused = CapResult{s, cap->id, {}, TYPE_VOLUME, LIST_PER_RESPONSE};
    return nullptr;
  }
  return cap;
}

}  // namespace

CapResult enter_virtual(Model& model, const VENTER_REQUEST& body) {
  CapResult result;
  Cap* cap = usable_cap(model, body.cap_id, false, result);
  if (cap == nullptr) return result;
  result.cap = cap->id;
  // A label that waits in a CAP is taken too: the cartridge exists.
  std::set<std::string> waiting;
  // Looks through all the CAPs, not just the one used for this enter.
  for (const auto& [key, c] : model.caps)
    for (const WaitingVolume& w : c.waiting) waiting.insert(w.label);
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    VOLID vol = body.volume_id[i];
    vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    const MEDIA_TYPE media = default_media(model);
    const std::string name = label_of(vol);
    // This status stands when the library offers no default media type. A waiting label is tested
    // first, so it is reported as a duplicate even then.
    STATUS s = STATUS_INVALID_MEDIA_TYPE;
    if (waiting.count(name) != 0)
      s = STATUS_DUPLICATE_LABEL;
    else if (media != UNKNOWN_MEDIA_TYPE)
      s = place(model, name, media, *cap);
    result.volumes.push_back({vol, s});
  }
  return result;
}

CapResult enter(Model& model, const ENTER_REQUEST& body, const Asked& asked) {
  CapResult result;
  Cap* cap = usable_cap(model, body.cap_id, true, result);
  if (cap == nullptr) return result;
  result.cap = cap->id;
  // One load is what the CAP holds; a continuous enter takes every load
  // the operator puts in.
  const bool continuous = (asked.extended & CONTINUOUS) != 0;
  // With a CAP of size 40 and 50 cartridges waiting, a plain enter takes 40 and leaves 10, and a
  // continuous one takes all 50.
  std::size_t take = continuous ? cap->waiting.size() : std::min<std::size_t>(cap->size, cap->waiting.size());
  std::vector<WaitingVolume> load(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
  cap->waiting.erase(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
  // A cartridge the library cannot take (no free cell in the LSM, say)
  // stays in the CAP, where it was in the load.
  std::vector<WaitingVolume> refused;
  for (WaitingVolume& w : load) {
    const STATUS s = place(model, w.label, w.media, *cap);
    // The label is read for the reply before the next line may move the cartridge into refused.
    result.volumes.push_back({volid_of(w.label), s});
    if (s != STATUS_SUCCESS) refused.push_back(std::move(w));
  }
  // Refused cartridges go back to the front in their old order. With A, B and C waiting, a CAP of
  // size 2 and B refused, the CAP then holds B and C.
  cap->waiting.insert(cap->waiting.begin(), std::make_move_iterator(refused.begin()),
                      std::make_move_iterator(refused.end()));
  // One response carries at most a CAP's worth of volumes, and never more than MAX_ID_COUNT.
  result.per = std::min<std::size_t>(MAX_ID_COUNT, cap->size);
  return result;
}

namespace {

// Ejects `items`, each a volume and a status that already refuses it.
CapResult eject_items(Model& model, LockTable& locks, const CAPID& cap_id,
                      const std::vector<std::pair<VOLID, STATUS>>& items, const Asked& asked) {
  CapResult result;
  Cap* cap = usable_cap(model, cap_id, false, result);
  if (cap == nullptr) return result;
  result.cap = cap->id;
  result.volumes_name = TYPE_CAP;
  for (const auto& [vol, refused] : items) {
    // Each check runs only while e is still a success, so the first refusal is the one reported,
    // and v is used only after the lookup has set it.
    STATUS e = refused;
    std::string label = label_of(vol);
    Volume* v = nullptr;
    if (e == STATUS_SUCCESS && !valid_label(label)) e = STATUS_INVALID_VOLUME;
    if (e == STATUS_SUCCESS && (v = model.volumes.edit(label)) == nullptr) e = STATUS_VOLUME_NOT_IN_LIBRARY;
    if (e == STATUS_SUCCESS && v->in_drive) e = STATUS_VOLUME_IN_DRIVE;
    if (e == STATUS_SUCCESS) e = lock_check(v->lock, asked.lock_id, false);
    if (e == STATUS_SUCCESS) e = lsm_usable(model, v->home.panel_id.lsm_id);
    // Compared with the CAP that was resolved, not with the id in the request.
    if (e == STATUS_SUCCESS && v->home.panel_id.lsm_id.acs != result.cap.lsm_id.acs) e = STATUS_NOT_IN_SAME_ACS;
    if (e == STATUS_SUCCESS) {
      // The lock id is read before the erase, because v is no longer valid after it. The lock
      // table needs the id to learn that the locked volume is gone.
      const LOCKID held = v->lock.id;
      model.volumes.erase(label);
      locks.volume_removed(label, held);
    }
    // Replies keep the order of the items. A label listed twice is ejected the first time and
    // reported as not in the library the second time.
    result.volumes.push_back({vol, e});
  }
  result.per = std::min<std::size_t>(MAX_ID_COUNT, cap->size);
  return result;
}

}  // namespace

CapResult eject(Model& model, LockTable& locks, const EJECT_REQUEST& body, const Asked& asked) {
  std::vector<std::pair<VOLID, STATUS>> items;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    VOLID vol = body.volume_id[i];
    vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    // Starts as a success, which leaves all the checking to eject_items().
    items.emplace_back(vol, STATUS_SUCCESS);
  }
  return eject_items(model, locks, body.cap_id, items, asked);
}

CapResult eject_ranges(Model& model, LockTable& locks, const EXT_EJECT_REQUEST& body, const Asked& asked) {
  // The ranges are turned into a complete list before anything is ejected, so no volume is erased
  // while the table is being searched.
  std::vector<std::pair<VOLID, STATUS>> items;
  each_range_volume(
      model, body.volume_range, bounded_count(body.count),
      [&](const std::string& l) { items.emplace_back(volid_of(l), STATUS_SUCCESS); },
      [&](const VOLID& first, STATUS s) { items.emplace_back(first, s); });
  return eject_items(model, locks, body.cap_id, items, asked);
}

}  // namespace ssisim::library
