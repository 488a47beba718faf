// Request bodies of packet versions 3 and 2 where they differ from version
// 4 (acs_requests.h). Versions 3 and 2 share their layouts; version 2
// replaces wildcard identifier values by codes of its own (below). Every
// other body is the version 4 one.
#ifndef TOLMA_ACS_REQUESTS_V2V3_H
#define TOLMA_ACS_REQUESTS_V2V3_H

#include <cstddef>
#include <cstdint>

#include "acs_requests.h"
#include "be.h"
#include "defs.h"
#include "identifier.h"

// QUERY, versions 3 and 2, every type. The packet ends right after the last
// list entry (232 + count * record width, not rounded up), except for
// TYPE_STORAGE_SERVER and TYPE_MIXED_MEDIA_INFO, which keep the 524 bytes of
// version 4 with only type set. A TYPE_MOUNT_SCRATCH query carries no media
// type; its list holds pools.
struct V3_QUERY_REQUEST {
  be<TYPE> type;
  be<uint16_t> count;
  uint8_t pad1[2];
  union {
    ACS acs_id[MAX_ID_COUNT];
    CAPID cap_id[MAX_ID_COUNT];
    DRIVEID drive_id[MAX_ID_COUNT];
    LSMID lsm_id[MAX_ID_COUNT];
    PORTID port_id[MAX_ID_COUNT];
    be<MESSAGE_ID> message_id[MAX_ID_COUNT];
    VOLID volume_id[MAX_ID_COUNT];
    POOLID pool_id[MAX_ID_COUNT];
  } identifier;
};
static_assert(sizeof(V3_QUERY_REQUEST) == 302);
static_assert(offsetof(V3_QUERY_REQUEST, type) == 0 && offsetof(V3_QUERY_REQUEST, count) == 4 &&
              offsetof(V3_QUERY_REQUEST, pad1) == 6 && offsetof(V3_QUERY_REQUEST, identifier) == 8);
// Byte count of a version 3 query packet up to its list.
constexpr int V3_QUERY_FIXED_SIZE = REQUEST_HEADER_SIZE + offsetof(V3_QUERY_REQUEST, identifier);
static_assert(V3_QUERY_FIXED_SIZE == 232);

// MOUNT_SCRATCH, versions 3 and 2: exactly one drive, no media type.
// Packet 234.
struct V3_MOUNT_SCRATCH_REQUEST {
  be<POOL> pool_id;
  be<uint16_t> count;  // 1
  DRIVEID drive_id;
};
static_assert(sizeof(V3_MOUNT_SCRATCH_REQUEST) == 10);
static_assert(offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id) == 0 && offsetof(V3_MOUNT_SCRATCH_REQUEST, count) == 4 &&
              offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id) == 6);
static_assert(sizeof(REQUEST_PACKET<V3_MOUNT_SCRATCH_REQUEST>) == 234);

typedef V3_QUERY_REQUEST V2_QUERY_REQUEST;
typedef V3_MOUNT_SCRATCH_REQUEST V2_MOUNT_SCRATCH_REQUEST;

// Version 2 codes of the wildcard values, as far as a request's conversion
// visits the field. Other values pass unchanged.
constexpr ACS V2_ANY_ACS = 127;                // ACS -1
constexpr LSM V2_ANY_LSM = 16;                 // LSM -1
constexpr CAP V2_ANY_CAP = 3;                  // CAP -1
constexpr CAP V2_ALL_CAP = 4;                  // CAP -2
constexpr CAP_PRIORITY V2_SAME_PRIORITY = 17;  // SAME_PRIORITY (-1)
constexpr POOL V2_ANY_POOL = 65535;            // POOL -1

#endif
