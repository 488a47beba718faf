// Request bodies in the packet version 4 layout, the one every request is
// built in. A body begins at packet offset 224, behind the REQUEST_HEADER;
// offsets in the comments count from the start of the body. Every request
// is sent at its full fixed size: unused list entries and padding are zero.
//
// Every identifier list has room for MAX_ID_COUNT entries of the widest
// record it can hold; lists of narrower records leave the tail zero.
#ifndef TOLMA_ACS_REQUESTS_H
#define TOLMA_ACS_REQUESTS_H

#include <cstddef>
#include <cstdint>

#include "be.h"
#include "defs.h"
#include "identifier.h"
#include "message_header.h"

// A whole request packet: header, then body.
template <typename Body>
struct REQUEST_PACKET {
  REQUEST_HEADER request_header;
  Body body;
};

// AUDIT (acs_audit_acs, _lsm, _panel, _subpanel, _server). Packet 528.
struct AUDIT_REQUEST {
  CAPID cap_id;  // CAP that receives ejected cartridges
  uint8_t pad1[1];
  be<TYPE> type;       // TYPE_ACS, TYPE_LSM, TYPE_PANEL, TYPE_SUBPANEL or TYPE_STORAGE_SERVER
  be<uint16_t> count;  // 0 for the server audit
  union {
    ACS acs_id[MAX_ID_COUNT];
    LSMID lsm_id[MAX_ID_COUNT];
    PANELID panel_id[MAX_ID_COUNT];
    SUBPANELID subpanel_id[MAX_ID_COUNT];
  } identifier;
};
static_assert(sizeof(AUDIT_REQUEST) == 304);
static_assert(offsetof(AUDIT_REQUEST, cap_id) == 0 && offsetof(AUDIT_REQUEST, pad1) == 3 &&
              offsetof(AUDIT_REQUEST, type) == 4 && offsetof(AUDIT_REQUEST, count) == 8 &&
              offsetof(AUDIT_REQUEST, identifier) == 10 && sizeof(AUDIT_REQUEST::identifier) == 294);
static_assert(sizeof(REQUEST_PACKET<AUDIT_REQUEST>) == 528);

// CANCEL. Packet 228.
struct CANCEL_REQUEST {
  be<MESSAGE_ID> message_id;  // the request to cancel, from its acknowledgement
  uint8_t pad1[2];
};
static_assert(sizeof(CANCEL_REQUEST) == 4);
static_assert(offsetof(CANCEL_REQUEST, message_id) == 0 && offsetof(CANCEL_REQUEST, pad1) == 2);
static_assert(sizeof(REQUEST_PACKET<CANCEL_REQUEST>) == 228);

// CLEAR_LOCK, LOCK, UNLOCK and QUERY_LOCK share one body. Packet 524.
struct LOCK_REQUEST {
  be<TYPE> type;  // TYPE_DRIVE or TYPE_VOLUME
  be<uint16_t> count;
  union {
    DRIVEID drive_id[MAX_ID_COUNT];
    VOLID volume_id[MAX_ID_COUNT];
  } identifier;
};
static_assert(sizeof(LOCK_REQUEST) == 300);
static_assert(offsetof(LOCK_REQUEST, type) == 0 && offsetof(LOCK_REQUEST, count) == 4 &&
              offsetof(LOCK_REQUEST, identifier) == 6 && sizeof(LOCK_REQUEST::identifier) == 294);
static_assert(sizeof(REQUEST_PACKET<LOCK_REQUEST>) == 524);
typedef LOCK_REQUEST CLEAR_LOCK_REQUEST;
typedef LOCK_REQUEST UNLOCK_REQUEST;
typedef LOCK_REQUEST QUERY_LOCK_REQUEST;

// DEFINE_POOL. Packet 408.
struct DEFINE_POOL_REQUEST {
  be<uint32_t> low_water_mark;
  be<uint32_t> high_water_mark;
  be<uint32_t> pool_attributes;
  be<uint16_t> count;
  uint8_t pad1[2];
  POOLID pool_id[MAX_ID_COUNT];
};
static_assert(sizeof(DEFINE_POOL_REQUEST) == 184);
static_assert(offsetof(DEFINE_POOL_REQUEST, low_water_mark) == 0 &&
              offsetof(DEFINE_POOL_REQUEST, high_water_mark) == 4 &&
              offsetof(DEFINE_POOL_REQUEST, pool_attributes) == 8 && offsetof(DEFINE_POOL_REQUEST, count) == 12 &&
              offsetof(DEFINE_POOL_REQUEST, pad1) == 14 && offsetof(DEFINE_POOL_REQUEST, pool_id) == 16);
static_assert(sizeof(REQUEST_PACKET<DEFINE_POOL_REQUEST>) == 408);

// DELETE_POOL. Packet 396.
struct DELETE_POOL_REQUEST {
  be<uint16_t> count;
  uint8_t pad1[2];
  POOLID pool_id[MAX_ID_COUNT];
};
static_assert(sizeof(DELETE_POOL_REQUEST) == 172);
static_assert(offsetof(DELETE_POOL_REQUEST, count) == 0 && offsetof(DELETE_POOL_REQUEST, pad1) == 2 &&
              offsetof(DELETE_POOL_REQUEST, pool_id) == 4);
static_assert(sizeof(REQUEST_PACKET<DELETE_POOL_REQUEST>) == 396);

// DISMOUNT. Packet 236.
struct DISMOUNT_REQUEST {
  VOLID volume_id;
  DRIVEID drive_id;
  uint8_t pad1[1];
};
static_assert(sizeof(DISMOUNT_REQUEST) == 12);
static_assert(offsetof(DISMOUNT_REQUEST, volume_id) == 0 && offsetof(DISMOUNT_REQUEST, drive_id) == 7 &&
              offsetof(DISMOUNT_REQUEST, pad1) == 11);
static_assert(sizeof(REQUEST_PACKET<DISMOUNT_REQUEST>) == 236);

// EJECT of single volumes (acs_eject). Packet 524.
struct EJECT_REQUEST {
  CAPID cap_id;
  uint8_t pad1[1];
  be<uint16_t> count;
  VOLID volume_id[MAX_ID_COUNT];
};
static_assert(sizeof(EJECT_REQUEST) == 300);
static_assert(offsetof(EJECT_REQUEST, cap_id) == 0 && offsetof(EJECT_REQUEST, pad1) == 3 &&
              offsetof(EJECT_REQUEST, count) == 4 && offsetof(EJECT_REQUEST, volume_id) == 6);
static_assert(sizeof(REQUEST_PACKET<EJECT_REQUEST>) == 524);

// EJECT of volume ranges (acs_xeject, extended option RANGE). Packet 820.
struct EXT_EJECT_REQUEST {
  CAPID cap_id;
  uint8_t pad1[1];
  be<uint16_t> count;
  VOLRANGE volume_range[MAX_ID_COUNT];
  uint8_t pad2[2];
};
static_assert(sizeof(EXT_EJECT_REQUEST) == 596);
static_assert(offsetof(EXT_EJECT_REQUEST, cap_id) == 0 && offsetof(EXT_EJECT_REQUEST, pad1) == 3 &&
              offsetof(EXT_EJECT_REQUEST, count) == 4 && offsetof(EXT_EJECT_REQUEST, volume_range) == 6 &&
              offsetof(EXT_EJECT_REQUEST, pad2) == 594);
static_assert(sizeof(REQUEST_PACKET<EXT_EJECT_REQUEST>) == 820);

// ENTER (acs_enter). Packet 228.
struct ENTER_REQUEST {
  CAPID cap_id;
  uint8_t pad1[1];
};
static_assert(sizeof(ENTER_REQUEST) == 4);
static_assert(offsetof(ENTER_REQUEST, cap_id) == 0 && offsetof(ENTER_REQUEST, pad1) == 3);
static_assert(sizeof(REQUEST_PACKET<ENTER_REQUEST>) == 228);

// Virtual ENTER (acs_venter, extended option VIRTUAL). Packet 524.
struct VENTER_REQUEST {
  CAPID cap_id;
  uint8_t pad1[1];
  be<uint16_t> count;
  VOLID volume_id[MAX_ID_COUNT];
};
static_assert(sizeof(VENTER_REQUEST) == 300);
static_assert(offsetof(VENTER_REQUEST, cap_id) == 0 && offsetof(VENTER_REQUEST, pad1) == 3 &&
              offsetof(VENTER_REQUEST, count) == 4 && offsetof(VENTER_REQUEST, volume_id) == 6);
static_assert(sizeof(REQUEST_PACKET<VENTER_REQUEST>) == 524);

// IDLE and START carry no body. Packet 224.
constexpr int IDLE_REQUEST_SIZE = REQUEST_HEADER_SIZE;
constexpr int START_REQUEST_SIZE = REQUEST_HEADER_SIZE;

// MOUNT. Packet 404. The client always sends exactly one drive.
struct MOUNT_REQUEST {
  VOLID volume_id;
  uint8_t pad1[1];
  be<uint16_t> count;
  DRIVEID drive_id[MAX_ID_COUNT];
  uint8_t pad2[2];
};
static_assert(sizeof(MOUNT_REQUEST) == 180);
static_assert(offsetof(MOUNT_REQUEST, volume_id) == 0 && offsetof(MOUNT_REQUEST, pad1) == 7 &&
              offsetof(MOUNT_REQUEST, count) == 8 && offsetof(MOUNT_REQUEST, drive_id) == 10 &&
              offsetof(MOUNT_REQUEST, pad2) == 178);
static_assert(sizeof(REQUEST_PACKET<MOUNT_REQUEST>) == 404);

// MOUNT_SCRATCH. Packet 400. The client always sends exactly one drive.
struct MOUNT_SCRATCH_REQUEST {
  be<POOL> pool_id;
  MEDIA_TYPE media_type;
  uint8_t pad1[1];
  be<uint16_t> count;
  DRIVEID drive_id[MAX_ID_COUNT];
};
static_assert(sizeof(MOUNT_SCRATCH_REQUEST) == 176);
static_assert(offsetof(MOUNT_SCRATCH_REQUEST, pool_id) == 0 && offsetof(MOUNT_SCRATCH_REQUEST, media_type) == 4 &&
              offsetof(MOUNT_SCRATCH_REQUEST, pad1) == 5 && offsetof(MOUNT_SCRATCH_REQUEST, count) == 6 &&
              offsetof(MOUNT_SCRATCH_REQUEST, drive_id) == 8);
static_assert(sizeof(REQUEST_PACKET<MOUNT_SCRATCH_REQUEST>) == 400);

// QUERY selections, from body offset 4. Which one applies depends on the
// body's type.

// TYPE_ACS, TYPE_CAP, TYPE_DRIVE, TYPE_LSM, TYPE_PORT, TYPE_KOSAN_REQUEST,
// TYPE_MOUNT, TYPE_VOLUME, TYPE_CLEAN.
struct QUERY_ID_SELECTION {
  be<uint16_t> count;
  union {
    ACS acs_id[MAX_ID_COUNT];
    CAPID cap_id[MAX_ID_COUNT];
    DRIVEID drive_id[MAX_ID_COUNT];
    LSMID lsm_id[MAX_ID_COUNT];
    PORTID port_id[MAX_ID_COUNT];
    be<MESSAGE_ID> message_id[MAX_ID_COUNT];
    VOLID volume_id[MAX_ID_COUNT];
  } identifier;
};
static_assert(sizeof(QUERY_ID_SELECTION) == 296);
static_assert(offsetof(QUERY_ID_SELECTION, count) == 0 && offsetof(QUERY_ID_SELECTION, identifier) == 2);

// TYPE_POOL, TYPE_SCRATCH.
struct QUERY_POOL_SELECTION {
  be<uint16_t> count;
  uint8_t pad1[2];
  POOLID pool_id[MAX_ID_COUNT];
};
static_assert(sizeof(QUERY_POOL_SELECTION) == 172);
static_assert(offsetof(QUERY_POOL_SELECTION, count) == 0 && offsetof(QUERY_POOL_SELECTION, pad1) == 2 &&
              offsetof(QUERY_POOL_SELECTION, pool_id) == 4);

// TYPE_MOUNT_SCRATCH.
struct QUERY_MOUNT_SCRATCH_SELECTION {
  MEDIA_TYPE media_type;
  uint8_t pad1[1];
  be<uint16_t> count;
  POOLID pool_id[MAX_ID_COUNT];
};
static_assert(sizeof(QUERY_MOUNT_SCRATCH_SELECTION) == 172);
static_assert(offsetof(QUERY_MOUNT_SCRATCH_SELECTION, media_type) == 0 &&
              offsetof(QUERY_MOUNT_SCRATCH_SELECTION, pad1) == 1 &&
              offsetof(QUERY_MOUNT_SCRATCH_SELECTION, count) == 2 &&
              offsetof(QUERY_MOUNT_SCRATCH_SELECTION, pool_id) == 4);

// QUERY. Packet 524. TYPE_STORAGE_SERVER and TYPE_MIXED_MEDIA_INFO carry no
// selection: all 296 bytes zero.
struct QUERY_REQUEST {
  be<TYPE> type;
  union {
    QUERY_ID_SELECTION ids;
    QUERY_POOL_SELECTION pools;
    QUERY_MOUNT_SCRATCH_SELECTION mount_scratch;
    uint8_t bytes[296];
  } select_criteria;
};
static_assert(sizeof(QUERY_REQUEST) == 300);
static_assert(offsetof(QUERY_REQUEST, type) == 0 && offsetof(QUERY_REQUEST, select_criteria) == 4 &&
              sizeof(QUERY_REQUEST::select_criteria) == 296);
static_assert(sizeof(REQUEST_PACKET<QUERY_REQUEST>) == 524);

// SET_CAP. Packet 360.
struct SET_CAP_REQUEST {
  CAP_PRIORITY cap_priority;
  uint8_t pad1[3];
  be<CAP_MODE> cap_mode;
  be<uint16_t> count;
  CAPID cap_id[MAX_ID_COUNT];
};
static_assert(sizeof(SET_CAP_REQUEST) == 136);
static_assert(offsetof(SET_CAP_REQUEST, cap_priority) == 0 && offsetof(SET_CAP_REQUEST, pad1) == 1 &&
              offsetof(SET_CAP_REQUEST, cap_mode) == 4 && offsetof(SET_CAP_REQUEST, count) == 8 &&
              offsetof(SET_CAP_REQUEST, cap_id) == 10);
static_assert(sizeof(REQUEST_PACKET<SET_CAP_REQUEST>) == 360);

// SET_CLEAN. Packet 816.
struct SET_CLEAN_REQUEST {
  be<uint16_t> max_use;
  be<uint16_t> count;
  VOLRANGE vol_range[MAX_ID_COUNT];
};
static_assert(sizeof(SET_CLEAN_REQUEST) == 592);
static_assert(offsetof(SET_CLEAN_REQUEST, max_use) == 0 && offsetof(SET_CLEAN_REQUEST, count) == 2 &&
              offsetof(SET_CLEAN_REQUEST, vol_range) == 4);
static_assert(sizeof(REQUEST_PACKET<SET_CLEAN_REQUEST>) == 816);

// SET_SCRATCH. Packet 820.
struct SET_SCRATCH_REQUEST {
  be<POOL> pool_id;
  be<uint16_t> count;
  VOLRANGE vol_range[MAX_ID_COUNT];
  uint8_t pad1[2];
};
static_assert(sizeof(SET_SCRATCH_REQUEST) == 596);
static_assert(offsetof(SET_SCRATCH_REQUEST, pool_id) == 0 && offsetof(SET_SCRATCH_REQUEST, count) == 4 &&
              offsetof(SET_SCRATCH_REQUEST, vol_range) == 6 && offsetof(SET_SCRATCH_REQUEST, pad1) == 594);
static_assert(sizeof(REQUEST_PACKET<SET_SCRATCH_REQUEST>) == 820);

// VARY. Packet 404.
struct VARY_REQUEST {
  be<STATE> state;  // the state to vary the entities to
  be<TYPE> type;    // TYPE_ACS, TYPE_CAP, TYPE_DRIVE, TYPE_LSM or TYPE_PORT
  be<uint16_t> count;
  union {
    ACS acs_id[MAX_ID_COUNT];
    CAPID cap_id[MAX_ID_COUNT];
    DRIVEID drive_id[MAX_ID_COUNT];
    LSMID lsm_id[MAX_ID_COUNT];
    PORTID port_id[MAX_ID_COUNT];
  } identifier;
  uint8_t pad1[2];
};
static_assert(sizeof(VARY_REQUEST) == 180);
static_assert(offsetof(VARY_REQUEST, state) == 0 && offsetof(VARY_REQUEST, type) == 4 &&
              offsetof(VARY_REQUEST, count) == 8 && offsetof(VARY_REQUEST, identifier) == 10 &&
              sizeof(VARY_REQUEST::identifier) == 168 && offsetof(VARY_REQUEST, pad1) == 178);
static_assert(sizeof(REQUEST_PACKET<VARY_REQUEST>) == 404);

#endif
