// Descriptions the record catalogue must refuse at compile time, one per
// CASE; CASE 0 is a sound description that must compile.
#include "record_catalogue_responses.h"

namespace rc {

#if CASE == 0
RC_RECORD(sound, SET_SCRATCH_RESPONSE_BODY, RC_REC(SET_SCRATCH_RESPONSE_BODY, message_status, response_status),
          RC_LEAF(SET_SCRATCH_RESPONSE_BODY, pool_id, POOLID), RC_LEAF(SET_SCRATCH_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(SET_SCRATCH_RESPONSE_BODY, volume_status, volume_status_element, "count"));
#elif CASE == 1
// A pool id read as a CAP id: the widths differ.
RC_RECORD(wrong_kind, SET_SCRATCH_RESPONSE_BODY, RC_LEAF(SET_SCRATCH_RESPONSE_BODY, pool_id, CAPID));
#elif CASE == 2
// Volume status elements described as lock entries.
RC_RECORD(wrong_element, SET_SCRATCH_RESPONSE_BODY,
          RC_LIST_OF(SET_SCRATCH_RESPONSE_BODY, volume_status, vol_lock_info, "count"));
#elif CASE == 3
// A nested record of another type.
RC_RECORD(wrong_nested, SET_SCRATCH_RESPONSE_BODY, RC_REC(SET_SCRATCH_RESPONSE_BODY, message_status, qu_srv_status));
#elif CASE == 4
// A list counted by a field the record does not have.
RC_RECORD(no_count, SET_SCRATCH_RESPONSE_BODY, RC_LEAF(SET_SCRATCH_RESPONSE_BODY, count, COUNT),
          RC_LIST_OF(SET_SCRATCH_RESPONSE_BODY, volume_status, volume_status_element, "cuont"));
#elif CASE == 5
// A typed list whose TYPE field is not described.
using LRB = LOCK_RESPONSE_BODY;
RC_RECORD(no_type, LRB, RC_LEAF(LRB, count, COUNT), RC_LIST_BY(LRB, list, "count", "type", lock_types));
#elif CASE == 6
// A location id without the location type before it.
RC_RECORD(no_location, QU_VOL_STATUS, RC_LEAF(QU_VOL_STATUS, location, LOCATION_ID));
#endif

}  // namespace rc
