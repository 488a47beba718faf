#include "mounts.h"

#include <cstring>

#include "ids.h"

namespace {

// The record of a mount or dismount names the asked drive and, unless the
// dismount was forced, the asked volume; the volume it names goes to
// `named` (a forced dismount takes whatever the drive held).
Accept st_names(const VOLID& vol, const DRIVEID& drive, bool check_volume, VOLID* named) {
  return [vol, drive, check_volume, named](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
    if (type != RT_FINAL) return "an intermediate response to a mount or dismount";
    MOUNT_RESPONSE r;
    std::memcpy(&r, record.bytes, sizeof r);
    if (record.status() != STATUS_SUCCESS) return "";
    if (!same(r.drive_id, drive)) return "it names drive " + text_of(r.drive_id) + ", not " + text_of(drive);
    if (check_volume && !same(r.vol_id, vol)) return "it names volume " + text_of(r.vol_id) + ", not " + text_of(vol);
    if (named != nullptr) *named = r.vol_id;
    return "";
  };
}

}  // namespace

Outcome mount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool readonly, LOCKID lock_id) {
  return exchange(
      ctx, "mount", [&](SEQ_NO id) { return acs_mount(id, lock_id, vol, drive, readonly ? 1 : 0, 0); },
      st_names(vol, drive, true, nullptr));
}

Outcome dismount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool force, LOCKID lock_id,
                        VOLID* dismounted) {
  return exchange(
      ctx, "dismount", [&](SEQ_NO id) { return acs_dismount(id, lock_id, vol, drive, force ? 1 : 0); },
      st_names(vol, drive, !force, dismounted));
}

Outcome mount_scratch_volume(const Context& ctx, POOL pool, const DRIVEID& drive, MEDIA_TYPE media_type,
                             LOCKID lock_id, VOLID& chosen) {
  return exchange(
      ctx, "mount-scratch", [&](SEQ_NO id) { return acs_mount_scratch(id, lock_id, pool, drive, media_type); },
      [&](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
        if (type != RT_FINAL) return "an intermediate response to a scratch mount";
        MOUNT_SCRATCH_RESPONSE r;
        std::memcpy(&r, record.bytes, sizeof r);
        if (record.status() != STATUS_SUCCESS) return "";
        if (!same(r.drive_id, drive)) return "it names drive " + text_of(r.drive_id) + ", not " + text_of(drive);
        if (parse_volume(text_of(r.vol_id)) == std::nullopt) return "it names no volume label";
        chosen = r.vol_id;
        return "";
      });
}
