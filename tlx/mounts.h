// Mount, dismount and scratch mount as single exchanges whose final
// response must name what was asked; shared by the mount commands and the
// changer contracts.
#ifndef TOLMA_TLX_MOUNTS_H
#define TOLMA_TLX_MOUNTS_H

#include <vector>

#include "exchange.h"

Outcome mount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool readonly, LOCKID lock_id);
// `dismounted` (may be null) is the volume the server took out, which a
// forced dismount does not check against `vol`.
Outcome dismount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool force, LOCKID lock_id,
                        VOLID* dismounted = nullptr);
// `chosen` is the scratch volume the server mounted.
Outcome mount_scratch_volume(const Context& ctx, POOL pool, const DRIVEID& drive, MEDIA_TYPE media_type, LOCKID lock_id,
                             VOLID& chosen);

// A volume of an enter's or eject's answer and its status.
struct VolumeStatus {
  VOLID vol;
  STATUS status;
};
// Gathers the volume lists of enter and eject records (count at `count_at`,
// labels at `labels_at`, statuses at `statuses_at`) into `out`.
Accept volume_list(std::vector<VolumeStatus>& out, size_t count_at, size_t labels_at, size_t statuses_at);
// Ejects `vol` through `cap`; `status` is the volume's own status in the answer.
Outcome eject_volume(const Context& ctx, const CAPID& cap, const VOLID& vol, STATUS& status);
// Enters what waits in `cap`; `entered` the volumes and their statuses.
Outcome enter_through(const Context& ctx, const CAPID& cap, std::vector<VolumeStatus>& entered);

#endif
