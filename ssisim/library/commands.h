// The library's commands as functions from a request record (and what its
// message header adds) and the library to a result: they read and change
// the model and the lock table and write no byte; encoder.h turns
// their results into responses.
#ifndef SSISIM_LIBRARY_COMMANDS_H
#define SSISIM_LIBRARY_COMMANDS_H

#include <string>
#include <vector>

#include "acs_requests.h"
#include "library/lock_table.h"
#include "library/model.h"
#include "library/results.h"

namespace ssisim::library {

// --- Mount, dismount, scratch mount (mount.cpp) --------------------------

MountResult mount(Model& model, const MOUNT_REQUEST& body, const Asked& asked);
MountResult dismount(Model& model, const DISMOUNT_REQUEST& body, const Asked& asked);
ScratchMountResult mount_scratch(Model& model, const MOUNT_SCRATCH_REQUEST& body, const Asked& asked);

// --- Enter and eject through a CAP (mount.cpp) ---------------------------

// The cartridges the operator put into the CAP.
CapResult enter(Model& model, const ENTER_REQUEST& body, const Asked& asked);
// Volumes entered by their labels alone, without a cartridge in the CAP.
CapResult enter_virtual(Model& model, const VENTER_REQUEST& body);
// Volumes by label, or by ranges of labels (`ranges`).
CapResult eject(Model& model, LockTable& locks, const EJECT_REQUEST& body, const Asked& asked);
CapResult eject_ranges(Model& model, LockTable& locks, const EXT_EJECT_REQUEST& body, const Asked& asked);

// --- Locks (locks.cpp) ---------------------------------------------------

// Locks the drives or volumes for the header's lock id, or for a new one
// when it carries none, held by `user` from `now` on; with WAIT a resource
// another lock holds is waited for (the result `waits`).
LockResult lock(LockTable& locks, const LOCK_REQUEST& body, const Asked& asked, const std::string& user, int64_t now);
// Unlocks what the header's lock id holds, or with `clear` frees the
// resources whoever holds them.
LockResult unlock(const Model& model, LockTable& locks, const LOCK_REQUEST& body, const Asked& asked, bool clear);
// Who holds the drives or volumes, for how long since `now`, and how many
// wait for them.
QueryLockResult query_lock(const Model& model, LockTable& locks, const LOCK_REQUEST& body, const Asked& asked,
                           int64_t now);

// --- Settings and state changes (settings.cpp) ---------------------------

// Volumes of the ranges become scratch volumes of the pool, or with RESET
// no longer scratch volumes.
SetScratchResult set_scratch(Model& model, const SET_SCRATCH_REQUEST& body, const Asked& asked);
// Volumes of the ranges become cleaning cartridges, or with RESET no longer.
SetCleanResult set_clean(Model& model, const SET_CLEAN_REQUEST& body, const Asked& asked);
DefinePoolResult define_pool(Model& model, const DEFINE_POOL_REQUEST& body);
DeletePoolResult delete_pool(Model& model, const DELETE_POOL_REQUEST& body);
SetCapResult set_cap(Model& model, const SET_CAP_REQUEST& body);
VaryResult vary(Model& model, const VARY_REQUEST& body, const Asked& asked);
// The server goes idle, or idle pending while timed requests remain
// (`timed_pending`) unless FORCE.
StatusResult idle(Model& model, const Asked& asked, bool timed_pending);
StatusResult start(Model& model);
// The volumes in the cells of the components named (every cell for
// TYPE_STORAGE_SERVER), through the CAP the request names.
AuditResult audit(Model& model, const AUDIT_REQUEST& body);

// --- Queries (query.cpp) -------------------------------------------------

// Every TYPE of query answered from the model and the requests not yet
// answered (timed ones first, then those waiting for a lock).
QueryResult query(const Model& model, const QUERY_REQUEST& body, const std::vector<PendingRequest>& pending);

}  // namespace ssisim::library

#endif
