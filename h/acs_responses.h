// Response bodies (packet version 4) and the result records that
// acs_response hands to the application, for every command but QUERY (see
// acs_query.h for those).
//
// Body records describe the bytes from packet offset 224 (behind the IPC
// header and the MESSAGE_HEADER). Result records describe the caller's
// buffer from its first byte. All multi-byte fields are big-endian; every
// struct is byte-aligned with its padding written out, so a record is copied
// to and from a byte buffer with memcpy.
#ifndef TOLMA_ACS_RESPONSES_H
#define TOLMA_ACS_RESPONSES_H

#include "c_compat.h"

#include "be.h"
#include "defs.h"
#include "identifier.h"
#include "message_header.h"

// Packet offset of the first body byte of every request and response.
TOLMA_CONSTANT(int, RESPONSE_BODY_OFFSET, sizeof(REQUEST_HEADER));
// Room for a body behind the two headers in the largest message.
TOLMA_CONSTANT(int, MAX_RESPONSE_BODY_SIZE, MAX_MESSAGE_SIZE - RESPONSE_BODY_OFFSET);

// ---------------------------------------------------------------------------
// Elements shared by many bodies

// Opens every response body; also the status of one element of a list.
struct RESPONSE_STATUS {
  TOLMA_BE(STATUS) status;  // of the whole request, or of one list element
  // Read this before `identifier`. The identifier is a plain byte array rather than a union, so
  // only this value tells which record type to copy out of its leading bytes and how many of the
  // 32 bytes belong to it.
  TOLMA_BE(TYPE) type;      // what `identifier` names
  // The identifier record of `type`, left-aligned (a CAPID for TYPE_CAP, a
  // VOLID for TYPE_VOLUME, ...); the rest carries no meaning.
  uint8_t identifier[32];
};
TOLMA_C_TYPEDEF(struct, RESPONSE_STATUS);
// 4 bytes of status, 4 of type and 32 of identifier. Each body below starts with this record, so
// its own fields begin at body offset 40, which is packet offset 224 + 40 = 264. A change of this
// size moves the fields of every body at once.
TOLMA_STATIC_ASSERT(sizeof(RESPONSE_STATUS) == 40);
TOLMA_STATIC_ASSERT(offsetof(RESPONSE_STATUS, status) == 0 && offsetof(RESPONSE_STATUS, type) == 4 &&
                    offsetof(RESPONSE_STATUS, identifier) == 8);

// Volume status element (48 bytes).
struct VOLUME_STATUS_ELEMENT {
  VOLID vol_id;
  // A VOLID takes 7 bytes. This byte brings the status to offset 8, and 8 + 40 gives the 48-byte
  // stride by which volume lists are walked.
  uint8_t pad[1];
  RESPONSE_STATUS vol_status;
};
TOLMA_C_TYPEDEF(struct, VOLUME_STATUS_ELEMENT);
TOLMA_STATIC_ASSERT(sizeof(VOLUME_STATUS_ELEMENT) == 48);
TOLMA_STATIC_ASSERT(offsetof(VOLUME_STATUS_ELEMENT, vol_id) == 0 && offsetof(VOLUME_STATUS_ELEMENT, pad) == 7 &&
                    offsetof(VOLUME_STATUS_ELEMENT, vol_status) == 8);

// A 4-byte slot holding an identifier record of up to 4 bytes, left-aligned.
union IDENTIFIER_SLOT {
  // The members overlap from byte 0, and the slot does not record which one it holds. The reader
  // knows that from outside: from the body's `type` in audit, vary and lock, or from the command
  // itself in the pool and CAP bodies.
  ACS acs_id;
  LSMID lsm_id;
  CAPID cap_id;
  PANELID panel_id;
  // DRIVEID and POOLID fill the slot completely. CAPID and PANELID use 3 bytes, LSMID and PORTID 2
  // and ACS 1, so after those the remaining bytes of the slot must not be read as part of the
  // identifier.
  DRIVEID drive_id;
  PORTID port_id;
  POOLID pool_id;
  // Fixes the slot at 4 bytes and gives access to it without choosing a member. VOLID and
  // SUBPANELID are 7 bytes wide and cannot be held here, which is why they have status elements of
  // their own.
  uint8_t bytes[4];
};
TOLMA_C_TYPEDEF(union, IDENTIFIER_SLOT);
// An alignment of 1 lets the slot lie at any address of a byte buffer and keeps the compiler from
// adding hidden padding to the structs that contain it.
TOLMA_STATIC_ASSERT(sizeof(IDENTIFIER_SLOT) == 4 && TOLMA_ALIGNOF(IDENTIFIER_SLOT) == 1);

// Identifier status element (44 bytes): ACS, LSMID, CAPID, PANELID, DRIVEID,
// PORTID or POOLID, then its status.
struct IDENTIFIER_STATUS_ELEMENT {
  IDENTIFIER_SLOT id;
  RESPONSE_STATUS id_status;
};
TOLMA_C_TYPEDEF(struct, IDENTIFIER_STATUS_ELEMENT);
// The slot's 4 bytes plus the 40-byte status. This is the stride of identifier lists, 4 less than
// that of volume and subpanel lists, so stepping through a list with the wrong element type drifts
// by 4 bytes per element.
TOLMA_STATIC_ASSERT(sizeof(IDENTIFIER_STATUS_ELEMENT) == 44);
TOLMA_STATIC_ASSERT(offsetof(IDENTIFIER_STATUS_ELEMENT, id) == 0 &&
                    offsetof(IDENTIFIER_STATUS_ELEMENT, id_status) == 4);

// The subpanel form of the identifier status element (48 bytes).
struct SUBPANEL_STATUS_ELEMENT {
  SUBPANELID subpanel_id;
  // Same arrangement as in the volume element: the 7-byte identifier plus this byte puts the
  // status at offset 8.
  uint8_t pad[1];
  RESPONSE_STATUS subpanel_status;
};
TOLMA_C_TYPEDEF(struct, SUBPANEL_STATUS_ELEMENT);
TOLMA_STATIC_ASSERT(sizeof(SUBPANEL_STATUS_ELEMENT) == 48);
TOLMA_STATIC_ASSERT(offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_id) == 0 &&
                    offsetof(SUBPANEL_STATUS_ELEMENT, pad) == 7 &&
                    offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status) == 8);

// ---------------------------------------------------------------------------
// Bodies (packet version 4). Lists are declared with room for MAX_ID_COUNT
// elements; a message carries only the first `count` of them.

// Acknowledge response of every command.
struct ACKNOWLEDGE_RESPONSE {
  RESPONSE_STATUS message_status;   // status of the acceptance
  TOLMA_BE(MESSAGE_ID) message_id;  // the request id the server assigned
  // Brings the 2-byte id at offset 40 up to a body size of 44, a multiple of 4.
  uint8_t pad[2];
};
TOLMA_C_TYPEDEF(struct, ACKNOWLEDGE_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(ACKNOWLEDGE_RESPONSE) == 44);
TOLMA_STATIC_ASSERT(offsetof(ACKNOWLEDGE_RESPONSE, message_status) == 0 &&
                    offsetof(ACKNOWLEDGE_RESPONSE, message_id) == 40 && offsetof(ACKNOWLEDGE_RESPONSE, pad) == 42);
// Packet offset of message_id in an acknowledge response.
TOLMA_CONSTANT(int, ACK_MESSAGE_ID_OFFSET, RESPONSE_BODY_OFFSET + offsetof(ACKNOWLEDGE_RESPONSE, message_id));
// The 224 bytes in front of the body plus the 40-byte RESPONSE_STATUS. With this constant the id
// can be read from a raw packet without mapping the whole body. It is a 2-byte big-endian value,
// so the bytes 01 02 mean 258.
TOLMA_STATIC_ASSERT(ACK_MESSAGE_ID_OFFSET == 264);

// Has the same size and offsets as ACKNOWLEDGE_RESPONSE, so neither the length nor the layout
// tells the two apart. Only the meaning of the id at offset 40 differs.
struct CANCEL_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  TOLMA_BE(MESSAGE_ID) request;  // the request that was cancelled
  uint8_t pad[2];
};
TOLMA_C_TYPEDEF(struct, CANCEL_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(CANCEL_RESPONSE_BODY) == 44);
TOLMA_STATIC_ASSERT(offsetof(CANCEL_RESPONSE_BODY, request) == 40 && offsetof(CANCEL_RESPONSE_BODY, pad) == 42);

// Dismount and mount have the same body.
struct MOUNT_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  VOLID vol_id;
  // Starts at the odd offset 47, directly behind the 7-byte VOLID, with the padding placed after
  // it instead of between the two. This works because the records are byte-aligned; moving the pad
  // byte forward would break the layout.
  DRIVEID drive_id;
  uint8_t pad[1];
};
TOLMA_C_TYPEDEF(struct, MOUNT_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(MOUNT_RESPONSE_BODY) == 52);
TOLMA_STATIC_ASSERT(offsetof(MOUNT_RESPONSE_BODY, vol_id) == 40 && offsetof(MOUNT_RESPONSE_BODY, drive_id) == 47 &&
                    offsetof(MOUNT_RESPONSE_BODY, pad) == 51);
// One type serves both commands, so a change to the body affects mount and dismount together.
// Their result records, MOUNT_RESPONSE and DISMOUNT_RESPONSE, are separate types.
typedef MOUNT_RESPONSE_BODY DISMOUNT_RESPONSE_BODY;

// The order here is pool, drive, volume, while MOUNT_SCRATCH_RESPONSE has volume, pool, drive. The
// fields must therefore be carried over one by one; a block copy of the part behind the status
// would put them in the wrong places.
struct MOUNT_SCRATCH_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  POOLID pool_id;
  DRIVEID drive_id;
  VOLID vol_id;
  uint8_t pad[1];
};
TOLMA_C_TYPEDEF(struct, MOUNT_SCRATCH_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(MOUNT_SCRATCH_RESPONSE_BODY) == 56);
TOLMA_STATIC_ASSERT(offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id) == 40 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id) == 44 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE_BODY, vol_id) == 48 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pad) == 55);

// Idle and start: the RESPONSE_STATUS alone.
struct IDLE_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
};
TOLMA_C_TYPEDEF(struct, IDLE_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(IDLE_RESPONSE_BODY) == 40);
// The body is shared, but the results are the distinct types IDLE_RESPONSE and START_RESPONSE.
typedef IDLE_RESPONSE_BODY START_RESPONSE_BODY;

// Eject and enter (intermediate and final) and intermediate audit. For eject
// the element's identifier begins with the CAPID the volume went to.
struct EJECT_ENTER_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  CAPID cap_id;
  uint8_t pad1[1];
  // Number of elements the message really carries, so the used part of the body is 48 + 48 * count
  // bytes. With a count of 3 that is 192 bytes, and the packet ends at 224 + 192 = 416. A value
  // above MAX_ID_COUNT would index past the declared list.
  TOLMA_BE(uint16_t) count;
  uint8_t pad2[2];
  VOLUME_STATUS_ELEMENT volume_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, EJECT_ENTER_RESPONSE_BODY);
// With MAX_ID_COUNT at 42 this is 48 + 2016 = 2064 bytes, the size of a full list. A received
// message with fewer elements is shorter, so its length should not be compared with this size for
// equality.
TOLMA_STATIC_ASSERT(sizeof(EJECT_ENTER_RESPONSE_BODY) == 48 + 48 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id) == 40 &&
                    offsetof(EJECT_ENTER_RESPONSE_BODY, pad1) == 43 &&
                    offsetof(EJECT_ENTER_RESPONSE_BODY, count) == 44 &&
                    offsetof(EJECT_ENTER_RESPONSE_BODY, pad2) == 46 &&
                    offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status) == 48);
typedef EJECT_ENTER_RESPONSE_BODY EJECT_RESPONSE_BODY;
typedef EJECT_ENTER_RESPONSE_BODY ENTER_RESPONSE_BODY;
// The three commands share the body but fill different records. EJECT_RESPONSE also has a CAP for
// each volume, found in the element's identifier; ENTER_RESPONSE and AUDIT_INT_RESPONSE keep just
// the volume and its status.
typedef EJECT_ENTER_RESPONSE_BODY AUDIT_INT_RESPONSE_BODY;

// Final audit. The elements are 44-byte identifier status elements for
// TYPE_ACS, TYPE_LSM and TYPE_PANEL, 48-byte subpanel elements for
// TYPE_SUBPANEL, none for TYPE_STORAGE_SERVER.
struct AUDIT_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  CAPID cap_id;
  uint8_t pad1[1];
  // Selects both the member of `list` and the result record to fill. It is separate from
  // message_status.type, which describes the identifier inside the status.
  TOLMA_BE(TYPE) type;  // what was audited
  TOLMA_BE(uint16_t) count;
  uint8_t pad2[2];
  // Both lists start at offset 52 but have different strides. Element 2 lies at 52 + 2 * 44 = 140
  // in the identifier form and at 52 + 2 * 48 = 148 in the subpanel form, so `type` must be known
  // before indexing.
  union {
    IDENTIFIER_STATUS_ELEMENT id_status[MAX_ID_COUNT];
    SUBPANEL_STATUS_ELEMENT subpanel_status[MAX_ID_COUNT];
  } list;
};
TOLMA_C_TYPEDEF(struct, AUDIT_RESPONSE_BODY);
// The union is as large as its wider member, the 48-byte subpanel elements, giving 52 + 2016 =
// 2068 bytes. A full list of 44-byte elements ends earlier, at 52 + 1848 = 1900.
TOLMA_STATIC_ASSERT(sizeof(AUDIT_RESPONSE_BODY) == 52 + 48 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_RESPONSE_BODY, cap_id) == 40 && offsetof(AUDIT_RESPONSE_BODY, pad1) == 43 &&
                    offsetof(AUDIT_RESPONSE_BODY, type) == 44 && offsetof(AUDIT_RESPONSE_BODY, count) == 48 &&
                    offsetof(AUDIT_RESPONSE_BODY, pad2) == 50 && offsetof(AUDIT_RESPONSE_BODY, list) == 52);

// Final vary: identifier status elements holding an ACS, CAPID, DRIVEID,
// LSMID or PORTID by `type`.
struct VARY_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  TOLMA_BE(STATE) state;
  TOLMA_BE(TYPE) type;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  // No union is needed here. The identifiers that can be varied are at most 4 bytes wide and fit
  // the slot, so the stride is 44 for each type and `type` merely decides which slot member to
  // read.
  IDENTIFIER_STATUS_ELEMENT id_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(VARY_RESPONSE_BODY) == 52 + 44 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(VARY_RESPONSE_BODY, state) == 40 && offsetof(VARY_RESPONSE_BODY, type) == 44 &&
                    offsetof(VARY_RESPONSE_BODY, count) == 48 && offsetof(VARY_RESPONSE_BODY, pad) == 50 &&
                    offsetof(VARY_RESPONSE_BODY, id_status) == 52);

// A volume list behind a pool. The 4-byte POOLID, the count and the padding fill offsets 40 to 47,
// so the list starts at 48 just as in the eject and enter body.
struct SET_SCRATCH_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  POOLID pool_id;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  VOLUME_STATUS_ELEMENT volume_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_SCRATCH_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(SET_SCRATCH_RESPONSE_BODY) == 48 + 48 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id) == 40 &&
                    offsetof(SET_SCRATCH_RESPONSE_BODY, count) == 44 &&
                    offsetof(SET_SCRATCH_RESPONSE_BODY, pad) == 46 &&
                    offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status) == 48);

// Elements hold POOLIDs.
struct DEFINE_POOL_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  // From here to the end of `pad` the 16 bytes have the same order as in DEFINE_POOL_RESPONSE,
  // only shifted: offsets 40 to 55 here correspond to 4 to 19 there. The pool list behind them is
  // arranged differently in the two.
  TOLMA_BE(uint32_t) low_water_mark;
  TOLMA_BE(uint32_t) high_water_mark;
  TOLMA_BE(uint32_t) pool_attributes;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  IDENTIFIER_STATUS_ELEMENT pool_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, DEFINE_POOL_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(DEFINE_POOL_RESPONSE_BODY) == 56 + 44 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark) == 40 &&
                    offsetof(DEFINE_POOL_RESPONSE_BODY, high_water_mark) == 44 &&
                    offsetof(DEFINE_POOL_RESPONSE_BODY, pool_attributes) == 48 &&
                    offsetof(DEFINE_POOL_RESPONSE_BODY, count) == 52 &&
                    offsetof(DEFINE_POOL_RESPONSE_BODY, pad) == 54 &&
                    offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status) == 56);

// Pool attribute value that the server gives a meaning.
TOLMA_CONSTANT(uint32_t, POOL_ATTRIBUTE_OVERFLOW, 1);

// The shortest fixed part of the list bodies: only the count and its padding follow the status, so
// the elements begin at 44 instead of 48 or later.
struct DELETE_POOL_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  IDENTIFIER_STATUS_ELEMENT pool_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, DELETE_POOL_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(DELETE_POOL_RESPONSE_BODY) == 44 + 44 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(DELETE_POOL_RESPONSE_BODY, count) == 40 &&
                    offsetof(DELETE_POOL_RESPONSE_BODY, pad) == 42 &&
                    offsetof(DELETE_POOL_RESPONSE_BODY, pool_status) == 44);

struct SET_CLEAN_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  // Together with `count` this fills exactly 4 bytes, so the body needs no padding and its volume
  // list begins at 44. The other volume lists begin at 48; code shared between them must not
  // assume a common list offset.
  TOLMA_BE(uint16_t) max_use;
  TOLMA_BE(uint16_t) count;
  VOLUME_STATUS_ELEMENT volume_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_CLEAN_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(SET_CLEAN_RESPONSE_BODY) == 44 + 48 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(SET_CLEAN_RESPONSE_BODY, max_use) == 40 &&
                    offsetof(SET_CLEAN_RESPONSE_BODY, count) == 42 &&
                    offsetof(SET_CLEAN_RESPONSE_BODY, volume_status) == 44);

// Elements hold CAPIDs.
struct SET_CAP_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  CAP_PRIORITY cap_priority;
  // The priority is a single byte; these three put the 4-byte mode at offset 44.
  uint8_t pad1[3];
  TOLMA_BE(CAP_MODE) cap_mode;
  TOLMA_BE(uint16_t) count;
  uint8_t pad2[2];
  IDENTIFIER_STATUS_ELEMENT cap_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_CAP_RESPONSE_BODY);
// 52 + 44 * 42 = 1900 bytes, the same as VARY_RESPONSE_BODY. The field offsets also coincide, but
// the first 4 bytes behind the status are a priority and padding here and a STATE there.
TOLMA_STATIC_ASSERT(sizeof(SET_CAP_RESPONSE_BODY) == 52 + 44 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(SET_CAP_RESPONSE_BODY, cap_priority) == 40 &&
                    offsetof(SET_CAP_RESPONSE_BODY, pad1) == 41 && offsetof(SET_CAP_RESPONSE_BODY, cap_mode) == 44 &&
                    offsetof(SET_CAP_RESPONSE_BODY, count) == 48 && offsetof(SET_CAP_RESPONSE_BODY, pad2) == 50 &&
                    offsetof(SET_CAP_RESPONSE_BODY, cap_status) == 52);

// Lock, unlock and clear-lock. TYPE_DRIVE: identifier status elements with
// a DRIVEID; any other type: volume status elements. In a lock response an
// element with STATUS_DEADLOCK names in its identifier the drive or volume
// it is deadlocked with.
struct LOCK_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  // Decides how the list is read, and the test is for TYPE_DRIVE alone: an unexpected value falls
  // into the volume form. The result record must be chosen by the same test, or its entries would
  // be filled from elements of the wrong width.
  TOLMA_BE(TYPE) type;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  // The drive elements are 44 bytes apart and the volume elements 48. Element 1 is thus at offset
  // 92 for drives and at 96 for volumes, although element 0 is at 48 for both.
  union {
    IDENTIFIER_STATUS_ELEMENT drive_status[MAX_ID_COUNT];
    VOLUME_STATUS_ELEMENT volume_status[MAX_ID_COUNT];
  } list;
};
TOLMA_C_TYPEDEF(struct, LOCK_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(LOCK_RESPONSE_BODY) == 48 + 48 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(LOCK_RESPONSE_BODY, type) == 40 && offsetof(LOCK_RESPONSE_BODY, count) == 44 &&
                    offsetof(LOCK_RESPONSE_BODY, pad) == 46 && offsetof(LOCK_RESPONSE_BODY, list) == 48);
typedef LOCK_RESPONSE_BODY UNLOCK_RESPONSE_BODY;
// Unlock and clear-lock reuse the lock body, but their result entries leave the deadlock partner
// unwritten and their records have no lock id.
typedef LOCK_RESPONSE_BODY CLEAR_LOCK_RESPONSE_BODY;

// Lock entries of a query-lock response, copied into the record unchanged.
struct DRV_LOCK_INFO {
  DRIVEID drive_id;
  // The lock id is stored for each entry, because the drives in one answer can be held under
  // different locks. LOCK_DRV_RESPONSE has a single id for the whole record instead.
  TOLMA_BE(LOCKID) lock_id;
  // Fills the 2-byte lock id up to offset 8, where the 4-byte counters start.
  uint8_t pad[2];
  TOLMA_BE(uint32_t) lock_duration;
  TOLMA_BE(uint32_t) lock_pending;  // number of pending locks
  // Occupies 64 bytes, offsets 16 to 79, and makes up most of the entry. Its size weighs heavily
  // on the size limits checked further down.
  USERID user_id;                   // of the lock's holder
  // A bare 4-byte status rather than a RESPONSE_STATUS, so a lock entry carries no type and no
  // identifier to explain an error.
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, DRV_LOCK_INFO);
TOLMA_STATIC_ASSERT(sizeof(DRV_LOCK_INFO) == 84);
TOLMA_STATIC_ASSERT(offsetof(DRV_LOCK_INFO, drive_id) == 0 && offsetof(DRV_LOCK_INFO, lock_id) == 4 &&
                    offsetof(DRV_LOCK_INFO, pad) == 6 && offsetof(DRV_LOCK_INFO, lock_duration) == 8 &&
                    offsetof(DRV_LOCK_INFO, lock_pending) == 12 && offsetof(DRV_LOCK_INFO, user_id) == 16 &&
                    offsetof(DRV_LOCK_INFO, status) == 80);

// The volume form of DRV_LOCK_INFO. The identifier with its pad byte takes 8 bytes instead of 4,
// so each later field lies 4 bytes further on: the lock id at 8 instead of 4, the user at 20
// instead of 16, the status at 84 instead of 80. The two forms cannot be read through one struct.
struct VOL_LOCK_INFO {
  VOLID vol_id;
  uint8_t pad1[1];
  TOLMA_BE(LOCKID) lock_id;
  uint8_t pad2[2];
  TOLMA_BE(uint32_t) lock_duration;
  TOLMA_BE(uint32_t) lock_pending;
  USERID user_id;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, VOL_LOCK_INFO);
TOLMA_STATIC_ASSERT(sizeof(VOL_LOCK_INFO) == 88);
TOLMA_STATIC_ASSERT(offsetof(VOL_LOCK_INFO, vol_id) == 0 && offsetof(VOL_LOCK_INFO, pad1) == 7 &&
                    offsetof(VOL_LOCK_INFO, lock_id) == 8 && offsetof(VOL_LOCK_INFO, pad2) == 10 &&
                    offsetof(VOL_LOCK_INFO, lock_duration) == 12 && offsetof(VOL_LOCK_INFO, lock_pending) == 16 &&
                    offsetof(VOL_LOCK_INFO, user_id) == 20 && offsetof(VOL_LOCK_INFO, status) == 84);

// Its entries have the same struct type in the body and in the result record. A change to
// DRV_LOCK_INFO or VOL_LOCK_INFO therefore alters the message layout and the caller's buffer at
// the same time.
struct QUERY_LOCK_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  TOLMA_BE(TYPE) type;  // TYPE_DRIVE: drive entries; any other type: volume entries
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  // Entries are 84 bytes apart for drives and 88 for volumes, so entry 1 is at 132 or at 136. The
  // volume form sets the size of the union.
  union {
    DRV_LOCK_INFO drv_info[MAX_ID_COUNT];
    VOL_LOCK_INFO vol_info[MAX_ID_COUNT];
  } list;
};
TOLMA_C_TYPEDEF(struct, QUERY_LOCK_RESPONSE_BODY);
TOLMA_STATIC_ASSERT(sizeof(QUERY_LOCK_RESPONSE_BODY) == 48 + 88 * MAX_ID_COUNT);
// At 48 + 88 * 42 = 3744 bytes this is the largest body declared here, so it is the one checked
// against the message limit. Raising MAX_ID_COUNT or widening a lock entry can make this fail.
TOLMA_STATIC_ASSERT(sizeof(QUERY_LOCK_RESPONSE_BODY) <= MAX_RESPONSE_BODY_SIZE);
TOLMA_STATIC_ASSERT(offsetof(QUERY_LOCK_RESPONSE_BODY, type) == 40 && offsetof(QUERY_LOCK_RESPONSE_BODY, count) == 44 &&
                    offsetof(QUERY_LOCK_RESPONSE_BODY, pad) == 46 && offsetof(QUERY_LOCK_RESPONSE_BODY, list) == 48);

// ---------------------------------------------------------------------------
// Result records: what acs_response writes into the caller's buffer. The
// first field of each is the body's RESPONSE_STATUS status. Lists have room
// for MAX_ID_COUNT entries, of which the first `count` are filled.

struct CANCEL_RESPONSE {
  // The status alone is kept from the 40-byte RESPONSE_STATUS. Its type and identifier, 36 bytes,
  // have no place in the result, which is why the 44-byte body shrinks to 8.
  TOLMA_BE(STATUS) cancel_status;
  TOLMA_BE(MESSAGE_ID) req_id;
  uint8_t pad[2];
};
TOLMA_C_TYPEDEF(struct, CANCEL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(CANCEL_RESPONSE) == 8);
TOLMA_STATIC_ASSERT(offsetof(CANCEL_RESPONSE, cancel_status) == 0 && offsetof(CANCEL_RESPONSE, req_id) == 4 &&
                    offsetof(CANCEL_RESPONSE, pad) == 6);

// The fields behind the status keep the body's order, each exactly 36 bytes earlier: the volume
// moves from 40 to 4, the drive from 47 to 11 and the padding from 51 to 15.
struct DISMOUNT_RESPONSE {
  TOLMA_BE(STATUS) dismount_status;
  VOLID vol_id;
  DRIVEID drive_id;
  uint8_t pad[1];
};
TOLMA_C_TYPEDEF(struct, DISMOUNT_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(DISMOUNT_RESPONSE) == 16);
TOLMA_STATIC_ASSERT(offsetof(DISMOUNT_RESPONSE, dismount_status) == 0 && offsetof(DISMOUNT_RESPONSE, vol_id) == 4 &&
                    offsetof(DISMOUNT_RESPONSE, drive_id) == 11 && offsetof(DISMOUNT_RESPONSE, pad) == 15);

// Same layout as DISMOUNT_RESPONSE, but a type of its own with its own status name, so the two can
// change independently even though their body is shared.
struct MOUNT_RESPONSE {
  TOLMA_BE(STATUS) mount_status;
  VOLID vol_id;
  DRIVEID drive_id;
  uint8_t pad[1];
};
TOLMA_C_TYPEDEF(struct, MOUNT_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(MOUNT_RESPONSE) == 16);
TOLMA_STATIC_ASSERT(offsetof(MOUNT_RESPONSE, mount_status) == 0 && offsetof(MOUNT_RESPONSE, vol_id) == 4 &&
                    offsetof(MOUNT_RESPONSE, drive_id) == 11 && offsetof(MOUNT_RESPONSE, pad) == 15);

// Here the volume comes first, at 4, then the pool at 12 and the drive at 16. The 36-byte shift
// that fits the mount record does not work: it would put the body's pool where the volume belongs.
struct MOUNT_SCRATCH_RESPONSE {
  TOLMA_BE(STATUS) mount_scratch_status;
  VOLID vol_id;
  uint8_t pad[1];
  POOLID pool_id;
  DRIVEID drive_id;
};
TOLMA_C_TYPEDEF(struct, MOUNT_SCRATCH_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(MOUNT_SCRATCH_RESPONSE) == 20);
TOLMA_STATIC_ASSERT(offsetof(MOUNT_SCRATCH_RESPONSE, mount_scratch_status) == 0 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE, vol_id) == 4 && offsetof(MOUNT_SCRATCH_RESPONSE, pad) == 11 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE, pool_id) == 12 &&
                    offsetof(MOUNT_SCRATCH_RESPONSE, drive_id) == 16);

struct IDLE_RESPONSE {
  TOLMA_BE(STATUS) idle_status;
};
TOLMA_C_TYPEDEF(struct, IDLE_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(IDLE_RESPONSE) == 4);

struct START_RESPONSE {
  TOLMA_BE(STATUS) start_status;
};
TOLMA_C_TYPEDEF(struct, START_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(START_RESPONSE) == 4);

// Cleared over its whole size before it is filled.
struct EJECT_RESPONSE {
  TOLMA_BE(STATUS) eject_status;
  CAPID cap_id;
  uint8_t pad1[1];
  // Limits the three arrays below, which run in parallel: index i in cap_used, vol_id and
  // vol_status belongs to one volume. Entries from this index on hold no result, and a zero found
  // there must not be taken for a status.
  TOLMA_BE(uint16_t) count;
  CAPID cap_used[MAX_ID_COUNT];  // the CAP each volume was ejected to
  VOLID vol_id[MAX_ID_COUNT];
  // The volumes end at 136 + 42 * 7 = 430. Two bytes bring the status array to 432, a multiple of
  // 4.
  uint8_t pad2[2];
  TOLMA_BE(STATUS) vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, EJECT_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(EJECT_RESPONSE) == 600);
TOLMA_STATIC_ASSERT(offsetof(EJECT_RESPONSE, eject_status) == 0 && offsetof(EJECT_RESPONSE, cap_id) == 4 &&
                    offsetof(EJECT_RESPONSE, pad1) == 7 && offsetof(EJECT_RESPONSE, count) == 8 &&
                    offsetof(EJECT_RESPONSE, cap_used) == 10 && offsetof(EJECT_RESPONSE, vol_id) == 136 &&
                    offsetof(EJECT_RESPONSE, pad2) == 430 && offsetof(EJECT_RESPONSE, vol_status) == 432);

// Cleared over its whole size before it is filled.
struct ENTER_RESPONSE {
  TOLMA_BE(STATUS) enter_status;
  CAPID cap_id;
  uint8_t pad1[1];
  TOLMA_BE(uint16_t) count;
  // Starts at 10 and ends at 10 + 294 = 304, already a multiple of 4, so no padding precedes the
  // statuses. The body's list of 48-byte elements is split here into two arrays with the same
  // index.
  VOLID vol_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, ENTER_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(ENTER_RESPONSE) == 472);
TOLMA_STATIC_ASSERT(offsetof(ENTER_RESPONSE, enter_status) == 0 && offsetof(ENTER_RESPONSE, cap_id) == 4 &&
                    offsetof(ENTER_RESPONSE, pad1) == 7 && offsetof(ENTER_RESPONSE, count) == 8 &&
                    offsetof(ENTER_RESPONSE, vol_id) == 10 && offsetof(ENTER_RESPONSE, vol_status) == 304);

// Intermediate audit; cleared over its whole size before it is filled.
struct AUDIT_INT_RESPONSE {
  // Matches ENTER_RESPONSE in size and offsets, since both come from the same body; only the field
  // names differ.
  TOLMA_BE(STATUS) audit_int_status;
  CAPID cap_id;
  uint8_t pad1[1];
  TOLMA_BE(uint16_t) count;
  VOLID vol_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, AUDIT_INT_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_INT_RESPONSE) == 472);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_INT_RESPONSE, audit_int_status) == 0 && offsetof(AUDIT_INT_RESPONSE, cap_id) == 4 &&
                    offsetof(AUDIT_INT_RESPONSE, pad1) == 7 && offsetof(AUDIT_INT_RESPONSE, count) == 8 &&
                    offsetof(AUDIT_INT_RESPONSE, vol_id) == 10 && offsetof(AUDIT_INT_RESPONSE, vol_status) == 304);

// Final audit records, chosen by the body's type. The body's cap_id is not
// carried into them.
struct AUDIT_ACS_RESPONSE {
  TOLMA_BE(STATUS) audit_acs_status;
  TOLMA_BE(uint16_t) count;
  // One byte per ACS, so the array covers offsets 6 to 47 and the statuses follow directly at 48.
  // That depends on MAX_ID_COUNT being 42: with 43 they would start at 49, and the asserts on
  // literal offsets would fail.
  ACS acs_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) acs_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, AUDIT_ACS_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_ACS_RESPONSE) == 216);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_ACS_RESPONSE, count) == 4 && offsetof(AUDIT_ACS_RESPONSE, acs_id) == 6 &&
                    offsetof(AUDIT_ACS_RESPONSE, acs_status) == 48);

struct AUDIT_LSM_RESPONSE {
  TOLMA_BE(STATUS) audit_lsm_status;
  TOLMA_BE(uint16_t) count;
  LSMID lsm_id[MAX_ID_COUNT];
  // Needed because 6 + 42 * 2 = 90 is not a multiple of 4. The ACS, panel and subpanel records end
  // their identifier arrays at 48, 132 and 300 and need no such bytes.
  uint8_t pad[2];
  TOLMA_BE(STATUS) lsm_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, AUDIT_LSM_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_LSM_RESPONSE) == 260);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_LSM_RESPONSE, count) == 4 && offsetof(AUDIT_LSM_RESPONSE, lsm_id) == 6 &&
                    offsetof(AUDIT_LSM_RESPONSE, pad) == 90 && offsetof(AUDIT_LSM_RESPONSE, lsm_status) == 92);

struct AUDIT_PNL_RESPONSE {
  TOLMA_BE(STATUS) audit_pnl_status;
  TOLMA_BE(uint16_t) count;
  PANELID panel_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) panel_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, AUDIT_PNL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_PNL_RESPONSE) == 300);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_PNL_RESPONSE, count) == 4 && offsetof(AUDIT_PNL_RESPONSE, panel_id) == 6 &&
                    offsetof(AUDIT_PNL_RESPONSE, panel_status) == 132);

// The identifiers are 7 bytes wide, so the statuses start at 6 + 294 = 300 and the record ends at
// 300 + 168 = 468, the largest of the final audit records.
struct AUDIT_SUB_RESPONSE {
  TOLMA_BE(STATUS) audit_sub_status;
  TOLMA_BE(uint16_t) count;
  SUBPANELID subpanel_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) subpanel_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, AUDIT_SUB_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_SUB_RESPONSE) == 468);
TOLMA_STATIC_ASSERT(offsetof(AUDIT_SUB_RESPONSE, count) == 4 && offsetof(AUDIT_SUB_RESPONSE, subpanel_id) == 6 &&
                    offsetof(AUDIT_SUB_RESPONSE, subpanel_status) == 300);

// A server audit has no list of identifiers, so there is neither a count nor an array; the overall
// status is the whole result.
struct AUDIT_SRV_RESPONSE {
  TOLMA_BE(STATUS) audit_srv_status;
};
TOLMA_C_TYPEDEF(struct, AUDIT_SRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(AUDIT_SRV_RESPONSE) == 4);

// Final vary records, chosen by the body's type.
struct VARY_ACS_RESPONSE {
  TOLMA_BE(STATUS) vary_acs_status;
  // One state for the whole record, standing in front of the count. The identifier arrays of the
  // vary records therefore start at 10 rather than at 6 as in the audit records.
  TOLMA_BE(STATE) acs_state;
  TOLMA_BE(uint16_t) count;
  ACS acs_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) acs_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_ACS_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(VARY_ACS_RESPONSE) == 220);
TOLMA_STATIC_ASSERT(offsetof(VARY_ACS_RESPONSE, acs_state) == 4 && offsetof(VARY_ACS_RESPONSE, count) == 8 &&
                    offsetof(VARY_ACS_RESPONSE, acs_id) == 10 && offsetof(VARY_ACS_RESPONSE, acs_status) == 52);

// 42 identifiers of 3 bytes end at 10 + 126 = 136, so the statuses follow without padding.
struct VARY_CAP_RESPONSE {
  TOLMA_BE(STATUS) vary_cap_status;
  TOLMA_BE(STATE) cap_state;
  TOLMA_BE(uint16_t) count;
  CAPID cap_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) cap_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_CAP_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(VARY_CAP_RESPONSE) == 304);
TOLMA_STATIC_ASSERT(offsetof(VARY_CAP_RESPONSE, cap_state) == 4 && offsetof(VARY_CAP_RESPONSE, count) == 8 &&
                    offsetof(VARY_CAP_RESPONSE, cap_id) == 10 && offsetof(VARY_CAP_RESPONSE, cap_status) == 136);

struct VARY_DRV_RESPONSE {
  TOLMA_BE(STATUS) vary_drv_status;
  TOLMA_BE(STATE) drive_state;
  TOLMA_BE(uint16_t) count;
  DRIVEID drive_id[MAX_ID_COUNT];
  // The 4-byte DRIVEIDs start at 10 and end at 178, which leaves 2 bytes to fill before the
  // statuses at 180.
  uint8_t pad[2];
  TOLMA_BE(STATUS) drive_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_DRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(VARY_DRV_RESPONSE) == 348);
TOLMA_STATIC_ASSERT(offsetof(VARY_DRV_RESPONSE, drive_state) == 4 && offsetof(VARY_DRV_RESPONSE, count) == 8 &&
                    offsetof(VARY_DRV_RESPONSE, drive_id) == 10 && offsetof(VARY_DRV_RESPONSE, pad) == 178 &&
                    offsetof(VARY_DRV_RESPONSE, drive_status) == 180);

struct VARY_LSM_RESPONSE {
  TOLMA_BE(STATUS) vary_lsm_status;
  TOLMA_BE(STATE) lsm_state;
  TOLMA_BE(uint16_t) count;
  LSMID lsm_id[MAX_ID_COUNT];
  uint8_t pad[2];
  TOLMA_BE(STATUS) lsm_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_LSM_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(VARY_LSM_RESPONSE) == 264);
TOLMA_STATIC_ASSERT(offsetof(VARY_LSM_RESPONSE, lsm_state) == 4 && offsetof(VARY_LSM_RESPONSE, count) == 8 &&
                    offsetof(VARY_LSM_RESPONSE, lsm_id) == 10 && offsetof(VARY_LSM_RESPONSE, pad) == 94 &&
                    offsetof(VARY_LSM_RESPONSE, lsm_status) == 96);

// PORTID and LSMID are both 2 bytes wide, so this record has the same offsets as
// VARY_LSM_RESPONSE: the array ends at 94 and the statuses start at 96.
struct VARY_PRT_RESPONSE {
  TOLMA_BE(STATUS) vary_prt_status;
  TOLMA_BE(STATE) port_state;
  TOLMA_BE(uint16_t) count;
  PORTID port_id[MAX_ID_COUNT];
  uint8_t pad[2];
  TOLMA_BE(STATUS) port_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, VARY_PRT_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(VARY_PRT_RESPONSE) == 264);
TOLMA_STATIC_ASSERT(offsetof(VARY_PRT_RESPONSE, port_state) == 4 && offsetof(VARY_PRT_RESPONSE, count) == 8 &&
                    offsetof(VARY_PRT_RESPONSE, port_id) == 10 && offsetof(VARY_PRT_RESPONSE, pad) == 94 &&
                    offsetof(VARY_PRT_RESPONSE, port_status) == 96);

struct SET_SCRATCH_RESPONSE {
  TOLMA_BE(STATUS) set_scratch_status;
  // Kept as a 4-byte record directly behind the status. The count follows at 8 and the volumes at
  // 10, without the 2 padding bytes that the body has between its count and its list.
  POOLID pool_id;
  TOLMA_BE(uint16_t) count;
  VOLID vol_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_SCRATCH_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(SET_SCRATCH_RESPONSE) == 472);
TOLMA_STATIC_ASSERT(offsetof(SET_SCRATCH_RESPONSE, pool_id) == 4 && offsetof(SET_SCRATCH_RESPONSE, count) == 8 &&
                    offsetof(SET_SCRATCH_RESPONSE, vol_id) == 10 && offsetof(SET_SCRATCH_RESPONSE, vol_status) == 304);

struct DEFINE_POOL_RESPONSE {
  TOLMA_BE(STATUS) define_pool_status;
  TOLMA_BE(uint32_t) low_water_mark;
  TOLMA_BE(uint32_t) high_water_mark;
  TOLMA_BE(uint32_t) pool_attributes;
  TOLMA_BE(uint16_t) count;
  // Puts the pool array at 20. Since a POOLID is 4 bytes wide, the array ends at 20 + 168 = 188
  // and the statuses need no further padding.
  uint8_t pad[2];
  POOLID pool_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) pool_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, DEFINE_POOL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(DEFINE_POOL_RESPONSE) == 356);
TOLMA_STATIC_ASSERT(offsetof(DEFINE_POOL_RESPONSE, low_water_mark) == 4 &&
                    offsetof(DEFINE_POOL_RESPONSE, high_water_mark) == 8 &&
                    offsetof(DEFINE_POOL_RESPONSE, pool_attributes) == 12 &&
                    offsetof(DEFINE_POOL_RESPONSE, count) == 16 && offsetof(DEFINE_POOL_RESPONSE, pad) == 18 &&
                    offsetof(DEFINE_POOL_RESPONSE, pool_id) == 20 &&
                    offsetof(DEFINE_POOL_RESPONSE, pool_status) == 188);

struct DELETE_POOL_RESPONSE {
  TOLMA_BE(STATUS) delete_pool_status;
  TOLMA_BE(uint16_t) count;
  // The padding stands before the identifiers here, where the audit and vary records that need it
  // have it after them. It places the pools at 8 and the statuses at 176.
  uint8_t pad[2];
  POOLID pool_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) pool_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, DELETE_POOL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(DELETE_POOL_RESPONSE) == 344);
TOLMA_STATIC_ASSERT(offsetof(DELETE_POOL_RESPONSE, count) == 4 && offsetof(DELETE_POOL_RESPONSE, pad) == 6 &&
                    offsetof(DELETE_POOL_RESPONSE, pool_id) == 8 && offsetof(DELETE_POOL_RESPONSE, pool_status) == 176);

struct SET_CLEAN_RESPONSE {
  TOLMA_BE(STATUS) set_clean_status;
  TOLMA_BE(uint16_t) max_use;
  TOLMA_BE(uint16_t) count;
  VOLID vol_id[MAX_ID_COUNT];
  // The volumes start at 8 and end at 302, so 2 bytes are needed here. The total is 472 as in
  // SET_SCRATCH_RESPONSE, but the identifiers start 2 bytes earlier, so the two records are not
  // interchangeable.
  uint8_t pad[2];
  TOLMA_BE(STATUS) vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_CLEAN_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(SET_CLEAN_RESPONSE) == 472);
TOLMA_STATIC_ASSERT(offsetof(SET_CLEAN_RESPONSE, max_use) == 4 && offsetof(SET_CLEAN_RESPONSE, count) == 6 &&
                    offsetof(SET_CLEAN_RESPONSE, vol_id) == 8 && offsetof(SET_CLEAN_RESPONSE, pad) == 302 &&
                    offsetof(SET_CLEAN_RESPONSE, vol_status) == 304);

struct SET_CAP_RESPONSE {
  TOLMA_BE(STATUS) set_cap_status;
  CAP_PRIORITY cap_priority;
  uint8_t pad[3];
  TOLMA_BE(CAP_MODE) cap_mode;
  TOLMA_BE(uint16_t) count;
  // Follows the count at the unpadded offset 14 and ends at 14 + 126 = 140, a multiple of 4. The
  // body, in contrast, has 2 padding bytes behind its count.
  CAPID cap_id[MAX_ID_COUNT];
  TOLMA_BE(STATUS) cap_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, SET_CAP_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(SET_CAP_RESPONSE) == 308);
TOLMA_STATIC_ASSERT(offsetof(SET_CAP_RESPONSE, cap_priority) == 4 && offsetof(SET_CAP_RESPONSE, pad) == 5 &&
                    offsetof(SET_CAP_RESPONSE, cap_mode) == 8 && offsetof(SET_CAP_RESPONSE, count) == 12 &&
                    offsetof(SET_CAP_RESPONSE, cap_id) == 14 && offsetof(SET_CAP_RESPONSE, cap_status) == 140);

// List entries of the lock records.
struct LO_DRV_STATUS {
  DRIVEID drive_id;
  // Stands between the two drive ids, so the entry is not a copy of the body's element: the drive
  // comes from the slot, this value from the element's status, and the partner from the start of
  // that status's identifier.
  TOLMA_BE(STATUS) status;
  DRIVEID dlocked_drive_id;  // with STATUS_DEADLOCK: the drive it is deadlocked with
};
TOLMA_C_TYPEDEF(struct, LO_DRV_STATUS);
TOLMA_STATIC_ASSERT(sizeof(LO_DRV_STATUS) == 12);
TOLMA_STATIC_ASSERT(offsetof(LO_DRV_STATUS, drive_id) == 0 && offsetof(LO_DRV_STATUS, status) == 4 &&
                    offsetof(LO_DRV_STATUS, dlocked_drive_id) == 8);

// Both 7-byte volumes are padded to 8, giving 8 + 4 + 8 = 20 bytes. The second pad byte keeps the
// status of the next entry in an array on a multiple of 4.
struct LO_VOL_STATUS {
  VOLID vol_id;
  uint8_t pad1[1];
  TOLMA_BE(STATUS) status;
  VOLID dlocked_vol_id;  // with STATUS_DEADLOCK: the volume it is deadlocked with
  uint8_t pad2[1];
};
TOLMA_C_TYPEDEF(struct, LO_VOL_STATUS);
TOLMA_STATIC_ASSERT(sizeof(LO_VOL_STATUS) == 20);
TOLMA_STATIC_ASSERT(offsetof(LO_VOL_STATUS, vol_id) == 0 && offsetof(LO_VOL_STATUS, pad1) == 7 &&
                    offsetof(LO_VOL_STATUS, status) == 8 && offsetof(LO_VOL_STATUS, dlocked_vol_id) == 12 &&
                    offsetof(LO_VOL_STATUS, pad2) == 19);

struct LOCK_DRV_RESPONSE {
  TOLMA_BE(STATUS) lock_drv_status;
  // Takes offset 4, which moves the count to 6. The unlock and clear-lock records are equally
  // large but have the count at 4 and padding at 6; read through the wrong type, a count would
  // pass for a lock id.
  TOLMA_BE(LOCKID) lock_id;  // the lock the server granted (from the MESSAGE_HEADER)
  TOLMA_BE(uint16_t) count;
  LO_DRV_STATUS drv_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, LOCK_DRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(LOCK_DRV_RESPONSE) == 8 + 12 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(LOCK_DRV_RESPONSE, lock_id) == 4 && offsetof(LOCK_DRV_RESPONSE, count) == 6 &&
                    offsetof(LOCK_DRV_RESPONSE, drv_status) == 8);

struct LOCK_VOL_RESPONSE {
  TOLMA_BE(STATUS) lock_vol_status;
  TOLMA_BE(LOCKID) lock_id;
  TOLMA_BE(uint16_t) count;
  LO_VOL_STATUS vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, LOCK_VOL_RESPONSE);
// 8 + 20 * 42 = 848 bytes, against 8 + 12 * 42 = 512 for drives. A buffer sized for the drive
// record is too small for a full volume record.
TOLMA_STATIC_ASSERT(sizeof(LOCK_VOL_RESPONSE) == 8 + 20 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(LOCK_VOL_RESPONSE, lock_id) == 4 && offsetof(LOCK_VOL_RESPONSE, count) == 6 &&
                    offsetof(LOCK_VOL_RESPONSE, vol_status) == 8);

// Unlock and clear-lock records: dlocked_drive_id / dlocked_vol_id of the
// entries are not written.
struct UNLOCK_DRV_RESPONSE {
  TOLMA_BE(STATUS) unlock_drv_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  LO_DRV_STATUS drv_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, UNLOCK_DRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(UNLOCK_DRV_RESPONSE) == 8 + 12 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(UNLOCK_DRV_RESPONSE, count) == 4 && offsetof(UNLOCK_DRV_RESPONSE, pad) == 6 &&
                    offsetof(UNLOCK_DRV_RESPONSE, drv_status) == 8);

// The entries use the same LO_VOL_STATUS as a lock result, so dlocked_vol_id exists here too but
// holds whatever the buffer contained before. Only the volume and the status of the first `count`
// entries may be relied on.
struct UNLOCK_VOL_RESPONSE {
  TOLMA_BE(STATUS) unlock_vol_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  LO_VOL_STATUS vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, UNLOCK_VOL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(UNLOCK_VOL_RESPONSE) == 8 + 20 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(UNLOCK_VOL_RESPONSE, count) == 4 && offsetof(UNLOCK_VOL_RESPONSE, pad) == 6 &&
                    offsetof(UNLOCK_VOL_RESPONSE, vol_status) == 8);

// Identical in layout to UNLOCK_DRV_RESPONSE, but declared separately, so a change to one has to
// be repeated in the other if they are to stay alike.
struct CLEAR_LOCK_DRV_RESPONSE {
  TOLMA_BE(STATUS) clear_lock_drv_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  LO_DRV_STATUS drv_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, CLEAR_LOCK_DRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(CLEAR_LOCK_DRV_RESPONSE) == 8 + 12 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(CLEAR_LOCK_DRV_RESPONSE, count) == 4 && offsetof(CLEAR_LOCK_DRV_RESPONSE, pad) == 6 &&
                    offsetof(CLEAR_LOCK_DRV_RESPONSE, drv_status) == 8);

struct CLEAR_LOCK_VOL_RESPONSE {
  TOLMA_BE(STATUS) clear_lock_vol_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  LO_VOL_STATUS vol_status[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, CLEAR_LOCK_VOL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(CLEAR_LOCK_VOL_RESPONSE) == 8 + 20 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(CLEAR_LOCK_VOL_RESPONSE, count) == 4 && offsetof(CLEAR_LOCK_VOL_RESPONSE, pad) == 6 &&
                    offsetof(CLEAR_LOCK_VOL_RESPONSE, vol_status) == 8);

// Query-lock records: the entries are copied whole, in body order.
struct QUERY_LOCK_DRV_RESPONSE {
  TOLMA_BE(STATUS) query_lock_drv_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  // Because body and record share the entry type, `count` entries can be moved with one copy of
  // count * 84 bytes, from body offset 48 to record offset 8. For 2 drives that is 168 bytes.
  DRV_LOCK_INFO drv_info[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, QUERY_LOCK_DRV_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(QUERY_LOCK_DRV_RESPONSE) == 8 + 84 * MAX_ID_COUNT);
TOLMA_STATIC_ASSERT(offsetof(QUERY_LOCK_DRV_RESPONSE, count) == 4 && offsetof(QUERY_LOCK_DRV_RESPONSE, pad) == 6 &&
                    offsetof(QUERY_LOCK_DRV_RESPONSE, drv_info) == 8);

// The volume form, with 88-byte entries. As the body's type decides between this and the drive
// form, a caller that does not know the type in advance needs room for this larger one.
struct QUERY_LOCK_VOL_RESPONSE {
  TOLMA_BE(STATUS) query_lock_vol_status;
  TOLMA_BE(uint16_t) count;
  uint8_t pad[2];
  VOL_LOCK_INFO vol_info[MAX_ID_COUNT];
};
TOLMA_C_TYPEDEF(struct, QUERY_LOCK_VOL_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(QUERY_LOCK_VOL_RESPONSE) == 8 + 88 * MAX_ID_COUNT);
// This is the largest result record declared here, 8 + 88 * 42 = 3704 bytes. The limit would still
// hold for 46 entries (4056 bytes) but not for 47 (4144), so it bounds how far MAX_ID_COUNT can
// grow.
TOLMA_STATIC_ASSERT(sizeof(QUERY_LOCK_VOL_RESPONSE) <= 4096);
TOLMA_STATIC_ASSERT(offsetof(QUERY_LOCK_VOL_RESPONSE, count) == 4 && offsetof(QUERY_LOCK_VOL_RESPONSE, pad) == 6 &&
                    offsetof(QUERY_LOCK_VOL_RESPONSE, vol_info) == 8);

#endif
