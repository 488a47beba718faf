// The response bodies the trace decoder prints, by command and layout
// generation. The records of packet versions 2 to 4 are those of the record
// catalogue (record_catalogue_responses.h); the layouts of versions 0 and 1,
// which exist in traces alone, are described here in the same form.
//
// How a body is printed: its fields in order, each by the printer of its
// kind; a list of a body after the variable heading and only for a non-zero
// count, a list inside an element without a heading; a list element only
// while all its printed fields lie inside the packet buffer.
#ifndef TOLMA_PKTLENS_TD_RESP_TABLES_H
#define TOLMA_PKTLENS_TD_RESP_TABLES_H

#include <cstdint>

#include "record_catalogue.h"

enum class TD_UNKNOWN_TYPE : uint8_t {
  NOTHING,       // a list of a TYPE without an element record prints nothing
  INVALID_LINE,  // ... prints "Invalid type, unable to decode!\n"
};

struct TD_RESP_BODY {
  bool fixed_heading;  // "  Fixed Portion:\n" before the fields
  const rc::Record* record;
  TD_UNKNOWN_TYPE unknown = TD_UNKNOWN_TYPE::NOTHING;
};

extern const TD_RESP_BODY td_cancel_body;
extern const TD_RESP_BODY td_mount_body;  // mount and dismount
extern const TD_RESP_BODY td_eject_enter_v0_body;
extern const TD_RESP_BODY td_eject_enter_body;
extern const TD_RESP_BODY td_audit_v0_body;
extern const TD_RESP_BODY td_audit_body;
extern const TD_RESP_BODY td_vary_v0_body;
extern const TD_RESP_BODY td_vary_body;
extern const TD_RESP_BODY td_set_scratch_body;
extern const TD_RESP_BODY td_define_pool_body;
extern const TD_RESP_BODY td_delete_pool_body;
extern const TD_RESP_BODY td_set_clean_body;
extern const TD_RESP_BODY td_mount_scratch_body;
extern const TD_RESP_BODY td_lock_body;
extern const TD_RESP_BODY td_query_lock_body;
extern const TD_RESP_BODY td_set_cap_v1_body;
extern const TD_RESP_BODY td_set_cap_body;
// Query bodies of versions 0, 1 and 2 to 3: status record, TYPE, count and
// the list of that TYPE.
extern const TD_RESP_BODY td_query_v0_body;
extern const TD_RESP_BODY td_query_v1_body;
extern const TD_RESP_BODY td_query_v2_body;
// The version 4 query body: status record, TYPE, then the data its TYPE
// chooses (printed by td_query_resp in its own order).
extern const TD_RESP_BODY td_query_v4_body;

#endif
