// The JSON of the entries that queries report, with stable snake_case
// names; identifiers as json_of (ids.h), statuses and states by name, types
// by number with their names beside them. An entry for an entity the
// library does not have carries its id and status; every other value is
// null (the server's placeholders are not data).
#ifndef TOLMA_TLX_ENTRIES_H
#define TOLMA_TLX_ENTRIES_H

#include <string>

#include "acsapi.h"
#include "output.h"
#include "type_names.h"

Json server_json(const QU_SRV_STATUS& e);
Json acs_json(const QU_ACS_STATUS& e);
Json lsm_json(const QU_LSM_STATUS& e);
Json cap_json(const QU_CAP_STATUS& e);
Json drive_json(const QU_DRIVE_STATUS& e, const TypeNames& names);
Json volume_json(const QU_VOL_STATUS& e, const TypeNames& names);
Json pool_json(const QU_POOL_STATUS& e);
Json request_json(const QU_REQ_STATUS& e);
Json drive_lock_json(const DRV_LOCK_INFO& e);
Json volume_lock_json(const VOL_LOCK_INFO& e);
Json media_json(const QU_MEDIA_RESPONSE& e);
Json scratch_json(const QU_SCRATCH_STATUS& e, const TypeNames& names);
Json cleaning_json(const QU_CLEAN_STATUS& e, const TypeNames& names);
Json mount_json(const QU_MOUNT_STATUS& e, const TypeNames& names);

// Whether the drive query entry reports a volume in the drive.
bool drive_holds_volume(const QU_DRIVE_STATUS& e);
// "manual", "automatic", else the number.
std::string cap_mode_name(CAP_MODE mode);
// The word the text reports show for a value an entry does not have.
constexpr const char* UNKNOWN_TEXT = "unknown";
// Where a volume is, as text: "cell 0,0,1,0,0" or "drive 0,0,10,1".
std::string location_text(const QU_VOL_STATUS& e);
// The user id of a lock holder, printable.
std::string user_text(const USERID& user);

#endif
