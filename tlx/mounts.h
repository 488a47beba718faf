// Mount, dismount and scratch mount as single exchanges whose final
// response must name what was asked; shared by the mount commands and the
// changer contracts.
#ifndef TOLMA_TLX_MOUNTS_H
#define TOLMA_TLX_MOUNTS_H

#include "exchange.h"

Outcome mount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool readonly, LOCKID lock_id);
// `dismounted` (may be null) is the volume the server took out, which a
// forced dismount does not check against `vol`.
Outcome dismount_volume(const Context& ctx, const VOLID& vol, const DRIVEID& drive, bool force, LOCKID lock_id,
                        VOLID* dismounted = nullptr);
// `chosen` is the scratch volume the server mounted.
Outcome mount_scratch_volume(const Context& ctx, POOL pool, const DRIVEID& drive, MEDIA_TYPE media_type,
                             LOCKID lock_id, VOLID& chosen);

#endif
