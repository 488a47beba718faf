// Response forms of packet versions 2 and 3 where they differ from version 4
// (acs_responses.h, acs_query.h), and the special identifier codes of
// version 2.
//
// Versions 2 and 3 lay out every body alike; version 2 writes wildcards as
// the codes below, version 3 as the wildcard values of version 4. Between
// versions 3 and 4 only the query bodies change.
#ifndef TOLMA_ACS_RESPONSES_V2V3_H
#define TOLMA_ACS_RESPONSES_V2V3_H

#include <cstddef>
#include <cstdint>

#include "acs_query.h"
#include "acs_requests_v2v3.h"
#include "acs_responses.h"
#include "be.h"
#include "defs.h"
#include "identifier.h"

// The version 2 codes of the wildcard values (V2_ANY_ACS, V2_ANY_LSM,
// V2_ANY_CAP, V2_ALL_CAP, V2_SAME_PRIORITY, V2_ANY_POOL) are those of the
// requests, acs_requests_v2v3.h. In responses they are replaced in the
// identifier fields of each command's body and in every RESPONSE_STATUS
// identifier by its own type: ACS; CAPID; the ACS and LSM of a DRIVEID; the
// LSMID of an LSMID, PANELID or SUBPANELID; a POOLID.

// Drive list size of version 2 and 3 mount and scratch-mount entries.
constexpr int MAX_QU_DRIVES_V3 = 175;

// Server query body: a count (always 1) precedes the server entry.
struct QU_SRV_RESPONSE_V3 {
  be<uint16_t> count;
  uint8_t pad[2];
  QU_SRV_STATUS server_status;
};
static_assert(sizeof(QU_SRV_RESPONSE_V3) == 32);
static_assert(offsetof(QU_SRV_RESPONSE_V3, count) == 0 && offsetof(QU_SRV_RESPONSE_V3, pad) == 2 &&
              offsetof(QU_SRV_RESPONSE_V3, server_status) == 4);

struct QU_DRV_STATUS_V3 {
  DRIVEID drive_id;
  be<STATE> state;
  VOLID vol_id;
  uint8_t pad[1];
  be<STATUS> status;
};
static_assert(sizeof(QU_DRV_STATUS_V3) == 20);
static_assert(offsetof(QU_DRV_STATUS_V3, drive_id) == 0 && offsetof(QU_DRV_STATUS_V3, state) == 4 &&
              offsetof(QU_DRV_STATUS_V3, vol_id) == 8 && offsetof(QU_DRV_STATUS_V3, pad) == 15 &&
              offsetof(QU_DRV_STATUS_V3, status) == 16);

struct QU_MNT_STATUS_V3 {
  VOLID vol_id;
  uint8_t pad1[1];
  be<STATUS> status;
  be<uint16_t> drive_count;
  uint8_t pad2[2];
  QU_DRV_STATUS_V3 drive_list[MAX_QU_DRIVES_V3];
};
static_assert(sizeof(QU_MNT_STATUS_V3) == 3516);
static_assert(offsetof(QU_MNT_STATUS_V3, vol_id) == 0 && offsetof(QU_MNT_STATUS_V3, pad1) == 7 &&
              offsetof(QU_MNT_STATUS_V3, status) == 8 && offsetof(QU_MNT_STATUS_V3, drive_count) == 12 &&
              offsetof(QU_MNT_STATUS_V3, pad2) == 14 && offsetof(QU_MNT_STATUS_V3, drive_list) == 16);

// As QU_VOL_STATUS, but byte 7 is padding (no media type).
struct QU_VOL_STATUS_V3 {
  VOLID vol_id;
  uint8_t pad[1];
  be<LOCATION> location_type;
  QU_LOCATION location;
  be<STATUS> status;
};
static_assert(sizeof(QU_VOL_STATUS_V3) == 24);
static_assert(offsetof(QU_VOL_STATUS_V3, vol_id) == 0 && offsetof(QU_VOL_STATUS_V3, pad) == 7 &&
              offsetof(QU_VOL_STATUS_V3, location_type) == 8 && offsetof(QU_VOL_STATUS_V3, location) == 12 &&
              offsetof(QU_VOL_STATUS_V3, status) == 20);

struct QU_SCR_STATUS_V3 {
  VOLID vol_id;
  CELLID home_location;
  POOLID pool_id;
  be<STATUS> status;
};
static_assert(sizeof(QU_SCR_STATUS_V3) == 20);
static_assert(offsetof(QU_SCR_STATUS_V3, vol_id) == 0 && offsetof(QU_SCR_STATUS_V3, home_location) == 7 &&
              offsetof(QU_SCR_STATUS_V3, pool_id) == 12 && offsetof(QU_SCR_STATUS_V3, status) == 16);

struct QU_MSC_STATUS_V3 {
  POOLID pool_id;
  be<STATUS> status;
  be<uint16_t> drive_count;
  uint8_t pad[2];
  QU_DRV_STATUS_V3 drive_list[MAX_QU_DRIVES_V3];
};
static_assert(sizeof(QU_MSC_STATUS_V3) == 3512);
static_assert(offsetof(QU_MSC_STATUS_V3, pool_id) == 0 && offsetof(QU_MSC_STATUS_V3, status) == 4 &&
              offsetof(QU_MSC_STATUS_V3, drive_count) == 8 && offsetof(QU_MSC_STATUS_V3, pad) == 10 &&
              offsetof(QU_MSC_STATUS_V3, drive_list) == 12);

struct QU_CLN_STATUS_V3 {
  VOLID vol_id;
  CELLID home_location;
  be<uint16_t> max_use;
  be<uint16_t> cur_use;
  be<STATUS> status;
};
static_assert(sizeof(QU_CLN_STATUS_V3) == 20);
static_assert(offsetof(QU_CLN_STATUS_V3, vol_id) == 0 && offsetof(QU_CLN_STATUS_V3, home_location) == 7 &&
              offsetof(QU_CLN_STATUS_V3, max_use) == 12 && offsetof(QU_CLN_STATUS_V3, cur_use) == 14 &&
              offsetof(QU_CLN_STATUS_V3, status) == 16);

// Version 2 and 3 query body. Every TYPE, the server included, has a count
// at body offset 44 and its entries from body offset 48.
struct QUERY_RESPONSE_BODY_V3 {
  RESPONSE_STATUS message_status;
  be<TYPE> type;
  be<uint16_t> count;
  uint8_t pad[2];
  union {
    QU_SRV_STATUS server_status[1];
    QU_ACS_STATUS acs_status[MAX_QU_ACS];
    QU_LSM_STATUS lsm_status[MAX_QU_LSM];
    QU_CAP_STATUS cap_status[MAX_QU_CAP];
    QU_DRV_STATUS_V3 drive_status[qu_max_entries<QU_DRV_STATUS_V3>];
    QU_MNT_STATUS_V3 mount_status[qu_max_entries<QU_MNT_STATUS_V3>];
    QU_VOL_STATUS_V3 volume_status[qu_max_entries<QU_VOL_STATUS_V3>];
    QU_PORT_STATUS port_status[MAX_QU_PRT];
    QU_REQ_STATUS request_status[MAX_QU_REQ];
    QU_SCR_STATUS_V3 scratch_status[qu_max_entries<QU_SCR_STATUS_V3>];
    QU_POOL_STATUS pool_status[MAX_QU_POL];
    QU_MSC_STATUS_V3 mount_scratch_status[qu_max_entries<QU_MSC_STATUS_V3>];
    QU_CLN_STATUS_V3 clean_status[qu_max_entries<QU_CLN_STATUS_V3>];
    uint8_t bytes[QU_MAX_ENTRY_BYTES];
  } entries;
};
static_assert(sizeof(QUERY_RESPONSE_BODY_V3) == MAX_RESPONSE_BODY_SIZE);
static_assert(offsetof(QUERY_RESPONSE_BODY_V3, type) == 40 && offsetof(QUERY_RESPONSE_BODY_V3, count) == 44 &&
              offsetof(QUERY_RESPONSE_BODY_V3, pad) == 46 && offsetof(QUERY_RESPONSE_BODY_V3, entries) == 48);

#endif
