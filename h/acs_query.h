// Query responses (packet version 4): the query body, the status entry of
// every queried TYPE, the media and drive type table, and the query result
// records that acs_response hands to the application.
//
// Entry offsets count from the first byte of an entry; the other
// conventions are those of acs_responses.h.
#ifndef TOLMA_ACS_QUERY_H
#define TOLMA_ACS_QUERY_H

#include "c_compat.h"

#include "acs_responses.h"
#include "be.h"
#include "defs.h"
#include "identifier.h"

// Drive type code: -1 any, -3 unknown, 0 and up name drive models.
typedef int8_t DRIVE_TYPE;
// Stored as the byte 0xFF. DRIVE_TYPE is signed, so a reader that takes the byte as unsigned sees
// 255 and its comparison with this constant fails.
TOLMA_CONSTANT(DRIVE_TYPE, ANY_DRIVE_TYPE, -1);
// Negative codes leave 0 and up free for drive models, so a code below 0 must not be used as a
// table index.
TOLMA_CONSTANT(DRIVE_TYPE, UNKNOWN_DRIVE_TYPE, -3);

// Where a volume is.
enum LOCATION TOLMA_ENUM_BASE {
  // A zero-filled location_type reads as this value, which is neither a cell nor a drive, so it
  // selects neither typed member of QU_LOCATION.
  LOCATION_FIRST = 0,
  LOCATION_CELL = 1,
  LOCATION_DRIVE = 2,
  // One past the highest place. The numbers travel in QU_VOL_STATUS, so a new place must not
  // renumber LOCATION_CELL or LOCATION_DRIVE.
  LOCATION_LAST = 3,
};
// The declarations below use the bare name LOCATION. C needs a typedef for that, while C++ takes
// the name from the enum definition itself.
TOLMA_C_TYPEDEF(enum, LOCATION);

// Whether a media type is a cleaning cartridge.
enum CLN_CART_CAPABILITY TOLMA_ENUM_BASE {
  // The value of a zero-filled clean_cart_cap; it states none of the three capabilities, so it
  // should not be read as CLN_CART_NEVER.
  CLN_CART_FIRST = 0,
  CLN_CART_NEVER = 1,
  CLN_CART_INDETERMINATE = 2,
  CLN_CART_ALWAYS = 3,
  CLN_CART_LAST = 4,
};
TOLMA_C_TYPEDEF(enum, CLN_CART_CAPABILITY);

// Drive list size of a mount and a scratch-mount entry.
TOLMA_CONSTANT(int, MAX_QU_DRIVES, 165);
// Room for the media and drive type tables.
TOLMA_CONSTANT(int, MAX_QU_MEDIA_TYPES, 42);
// Part of the layout as well as a limit: 42 entries of 30 bytes take 1260 bytes of
// QU_MEDIA_RESPONSE, whatever number is in use.
TOLMA_CONSTANT(int, MAX_QU_DRIVE_TYPES, 42);
// Sets the size of MEDIA_INFO: the list starts at 22 and 22 + 18 = 40. Another value changes the
// entry size and moves drive_type_count in the table.
TOLMA_CONSTANT(int, MAX_COMPAT_DRIVE_TYPES, 18);
TOLMA_CONSTANT(int, MAX_COMPAT_MEDIA_TYPES, 16);
// With the one-byte type code in front, 11 characters end at offset 12, where the next field of
// MEDIA_INFO starts without padding.
TOLMA_CONSTANT(int, MEDIA_TYPE_NAME_LEN, 11);
TOLMA_CONSTANT(int, DRIVE_TYPE_NAME_LEN, 11);

// Request counters of a server, ACS or LSM: requests[r][0] is the current,
// requests[r][1] the pending count of one kind of request.
TOLMA_CONSTANT(int, REQ_SUMMARY_ROWS, 5);
struct REQ_SUMMARY {
  TOLMA_BE(uint16_t) requests[REQ_SUMMARY_ROWS][2];
};
TOLMA_C_TYPEDEF(struct, REQ_SUMMARY);
// 5 rows of 2 counters of 2 bytes make 20. The server, ACS and LSM entries embed this block, so a
// new row would shift what follows it in them.
TOLMA_STATIC_ASSERT(sizeof(REQ_SUMMARY) == 20 && offsetof(REQ_SUMMARY, requests) == 0);

// ---------------------------------------------------------------------------
// Status entries by queried TYPE

struct QU_SRV_STATUS {  // TYPE_STORAGE_SERVER
  // The server entry has no status of its own, unlike the other entry types; the outcome is in
  // message_status of the body or query_srv_status of the record.
  TOLMA_BE(STATE) state;
  TOLMA_BE(int32_t) freecells;
  REQ_SUMMARY requests;
};
TOLMA_C_TYPEDEF(struct, QU_SRV_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_SRV_STATUS) == 28);
TOLMA_STATIC_ASSERT(offsetof(QU_SRV_STATUS, state) == 0 && offsetof(QU_SRV_STATUS, freecells) == 4 &&
                    offsetof(QU_SRV_STATUS, requests) == 8);

struct QU_ACS_STATUS {  // TYPE_ACS
  ACS acs_id;
  // The big-endian fields are byte-aligned, so the compiler inserts no gap by itself. These bytes
  // are spelled out to bring state to offset 4.
  uint8_t pad[3];
  TOLMA_BE(STATE) state;
  TOLMA_BE(int32_t) freecells;
  REQ_SUMMARY requests;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_ACS_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_ACS_STATUS) == 36);
TOLMA_STATIC_ASSERT(offsetof(QU_ACS_STATUS, acs_id) == 0 && offsetof(QU_ACS_STATUS, pad) == 1 &&
                    offsetof(QU_ACS_STATUS, state) == 4 && offsetof(QU_ACS_STATUS, freecells) == 8 &&
                    offsetof(QU_ACS_STATUS, requests) == 12 && offsetof(QU_ACS_STATUS, status) == 32);

struct QU_LSM_STATUS {  // TYPE_LSM
  LSMID lsm_id;
  // LSMID takes 2 bytes where ACS takes 1, so 2 padding bytes suffice. From offset 4 on, this
  // entry has the same layout as QU_ACS_STATUS.
  uint8_t pad[2];
  TOLMA_BE(STATE) state;
  TOLMA_BE(int32_t) freecells;
  REQ_SUMMARY requests;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_LSM_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_LSM_STATUS) == 36);
TOLMA_STATIC_ASSERT(offsetof(QU_LSM_STATUS, lsm_id) == 0 && offsetof(QU_LSM_STATUS, pad) == 2 &&
                    offsetof(QU_LSM_STATUS, state) == 4 && offsetof(QU_LSM_STATUS, freecells) == 8 &&
                    offsetof(QU_LSM_STATUS, requests) == 12 && offsetof(QU_LSM_STATUS, status) == 32);

struct QU_CAP_STATUS {  // TYPE_CAP
  CAPID cap_id;
  uint8_t pad1[1];
  // Here the status comes before the state, at offset 4. Code that expects it in the last 4 bytes,
  // as in the ACS, LSM and drive entries, would read cap_mode instead.
  TOLMA_BE(STATUS) status;
  CAP_PRIORITY cap_priority;
  uint8_t pad2[1];
  TOLMA_BE(uint16_t) cap_size;
  TOLMA_BE(STATE) cap_state;
  TOLMA_BE(CAP_MODE) cap_mode;
};
TOLMA_C_TYPEDEF(struct, QU_CAP_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_CAP_STATUS) == 20);
TOLMA_STATIC_ASSERT(offsetof(QU_CAP_STATUS, cap_id) == 0 && offsetof(QU_CAP_STATUS, pad1) == 3 &&
                    offsetof(QU_CAP_STATUS, status) == 4 && offsetof(QU_CAP_STATUS, cap_priority) == 8 &&
                    offsetof(QU_CAP_STATUS, pad2) == 9 && offsetof(QU_CAP_STATUS, cap_size) == 10 &&
                    offsetof(QU_CAP_STATUS, cap_state) == 12 && offsetof(QU_CAP_STATUS, cap_mode) == 16);

struct QU_DRIVE_STATUS {  // TYPE_DRIVE, and the drive lists of mount entries
  // 4 bytes of drive id, 7 of volume id and 1 of drive type end at offset 12, so state follows
  // without padding.
  DRIVEID drive_id;
  // The label inside need not be terminated: drive_report copies it into a zeroed buffer one byte
  // longer before printing it.
  VOLID vol_id;  // the volume in the drive when status is STATUS_DRIVE_IN_USE
  DRIVE_TYPE drive_type;
  TOLMA_BE(STATE) state;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_DRIVE_STATUS);
// This entry is also the element of the two mount lists. A change of its size alters
// QU_MOUNT_STATUS and QU_MSC_STATUS and the number of drives a query record can hold.
TOLMA_STATIC_ASSERT(sizeof(QU_DRIVE_STATUS) == 20);
TOLMA_STATIC_ASSERT(offsetof(QU_DRIVE_STATUS, drive_id) == 0 && offsetof(QU_DRIVE_STATUS, vol_id) == 4 &&
                    offsetof(QU_DRIVE_STATUS, drive_type) == 11 && offsetof(QU_DRIVE_STATUS, state) == 12 &&
                    offsetof(QU_DRIVE_STATUS, status) == 16);

struct QU_MOUNT_STATUS {  // TYPE_MOUNT: drives that can mount the volume
  VOLID vol_id;
  uint8_t pad1[1];
  TOLMA_BE(STATUS) status;
  TOLMA_BE(uint16_t) drive_count;  // used entries of drive_list
  uint8_t pad2[2];
  // All 165 slots are part of the entry: 16 + 165 * 20 = 3316 bytes. drive_count is a 16-bit value
  // and can exceed the array, so a loop needs MAX_QU_DRIVES as a bound too.
  QU_DRIVE_STATUS drive_list[MAX_QU_DRIVES];
};
TOLMA_C_TYPEDEF(struct, QU_MOUNT_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_MOUNT_STATUS) == 3316);
TOLMA_STATIC_ASSERT(offsetof(QU_MOUNT_STATUS, vol_id) == 0 && offsetof(QU_MOUNT_STATUS, pad1) == 7 &&
                    offsetof(QU_MOUNT_STATUS, status) == 8 && offsetof(QU_MOUNT_STATUS, drive_count) == 12 &&
                    offsetof(QU_MOUNT_STATUS, pad2) == 14 && offsetof(QU_MOUNT_STATUS, drive_list) == 16);

// A CELLID when location_type is LOCATION_CELL, a DRIVEID when it is
// LOCATION_DRIVE.
union QU_LOCATION {
  // The members share their bytes, so location_type has to be examined first; a drive id read as a
  // cell id still yields plausible numbers.
  CELLID cell_id;
  DRIVEID drive_id;
  // Fixes the size at 8. CELLID takes 5 bytes and DRIVEID 4, so without this member the union
  // would shrink and status in QU_VOL_STATUS would move from offset 20.
  uint8_t bytes[8];
};
TOLMA_C_TYPEDEF(union, QU_LOCATION);
TOLMA_STATIC_ASSERT(sizeof(QU_LOCATION) == 8 && TOLMA_ALIGNOF(QU_LOCATION) == 1);

struct QU_VOL_STATUS {  // TYPE_VOLUME
  VOLID vol_id;
  MEDIA_TYPE media_type;
  // Selects the member of location that is valid, and like the other multi-byte fields is
  // big-endian, so it must be converted before it is compared.
  TOLMA_BE(LOCATION) location_type;
  QU_LOCATION location;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_VOL_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_VOL_STATUS) == 24);
TOLMA_STATIC_ASSERT(offsetof(QU_VOL_STATUS, vol_id) == 0 && offsetof(QU_VOL_STATUS, media_type) == 7 &&
                    offsetof(QU_VOL_STATUS, location_type) == 8 && offsetof(QU_VOL_STATUS, location) == 12 &&
                    offsetof(QU_VOL_STATUS, status) == 20);

struct QU_PORT_STATUS {  // TYPE_PORT
  PORTID port_id;
  uint8_t pad[2];
  TOLMA_BE(STATE) state;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_PORT_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_PORT_STATUS) == 12);
TOLMA_STATIC_ASSERT(offsetof(QU_PORT_STATUS, port_id) == 0 && offsetof(QU_PORT_STATUS, pad) == 2 &&
                    offsetof(QU_PORT_STATUS, state) == 4 && offsetof(QU_PORT_STATUS, status) == 8);

struct QU_REQ_STATUS {  // TYPE_KOSAN_REQUEST
  // A message id is 2 bytes and big-endian; the 2 bytes of padding behind it bring command to
  // offset 4.
  TOLMA_BE(MESSAGE_ID) request;
  uint8_t pad[2];
  TOLMA_BE(COMMAND) command;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_REQ_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_REQ_STATUS) == 12);
TOLMA_STATIC_ASSERT(offsetof(QU_REQ_STATUS, request) == 0 && offsetof(QU_REQ_STATUS, pad) == 2 &&
                    offsetof(QU_REQ_STATUS, command) == 4 && offsetof(QU_REQ_STATUS, status) == 8);

struct QU_SCRATCH_STATUS {  // TYPE_SCRATCH
  VOLID vol_id;
  MEDIA_TYPE media_type;
  CELLID home_location;
  // The cell id ends at offset 13; 3 bytes bring pool_id to 16.
  uint8_t pad[3];
  POOLID pool_id;
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_SCRATCH_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_SCRATCH_STATUS) == 24);
TOLMA_STATIC_ASSERT(offsetof(QU_SCRATCH_STATUS, vol_id) == 0 && offsetof(QU_SCRATCH_STATUS, media_type) == 7 &&
                    offsetof(QU_SCRATCH_STATUS, home_location) == 8 && offsetof(QU_SCRATCH_STATUS, pad) == 13 &&
                    offsetof(QU_SCRATCH_STATUS, pool_id) == 16 && offsetof(QU_SCRATCH_STATUS, status) == 20);

struct QU_POOL_STATUS {  // TYPE_POOL
  // The pool id and the five fields after it take 4 bytes each, 24 in all, so this entry needs no
  // padding.
  POOLID pool_id;
  TOLMA_BE(uint32_t) volume_count;
  TOLMA_BE(uint32_t) low_water_mark;
  TOLMA_BE(uint32_t) high_water_mark;
  TOLMA_BE(uint32_t) pool_attributes;  // POOL_ATTRIBUTE_OVERFLOW or 0
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_POOL_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_POOL_STATUS) == 24);
TOLMA_STATIC_ASSERT(offsetof(QU_POOL_STATUS, pool_id) == 0 && offsetof(QU_POOL_STATUS, volume_count) == 4 &&
                    offsetof(QU_POOL_STATUS, low_water_mark) == 8 && offsetof(QU_POOL_STATUS, high_water_mark) == 12 &&
                    offsetof(QU_POOL_STATUS, pool_attributes) == 16 && offsetof(QU_POOL_STATUS, status) == 20);

struct QU_MSC_STATUS {  // TYPE_MOUNT_SCRATCH: drives that can mount from the pool
  // A 4-byte pool id stands where QU_MOUNT_STATUS has a volume id and a padding byte, 8 bytes
  // together. The drive list therefore starts at 12 here and at 16 there, and one entry cannot be
  // read as the other.
  POOLID pool_id;
  TOLMA_BE(STATUS) status;
  TOLMA_BE(uint16_t) drive_count;
  uint8_t pad[2];
  QU_DRIVE_STATUS drive_list[MAX_QU_DRIVES];
};
TOLMA_C_TYPEDEF(struct, QU_MSC_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_MSC_STATUS) == 3312);
TOLMA_STATIC_ASSERT(offsetof(QU_MSC_STATUS, pool_id) == 0 && offsetof(QU_MSC_STATUS, status) == 4 &&
                    offsetof(QU_MSC_STATUS, drive_count) == 8 && offsetof(QU_MSC_STATUS, pad) == 10 &&
                    offsetof(QU_MSC_STATUS, drive_list) == 12);

struct QU_CLEAN_STATUS {  // TYPE_CLEAN
  VOLID vol_id;
  MEDIA_TYPE media_type;
  CELLID home_location;
  // One byte is enough, because max_use is a 2-byte field that starts at 14. The second padding,
  // after cur_use, brings status to 20.
  uint8_t pad1[1];
  TOLMA_BE(uint16_t) max_use;
  TOLMA_BE(uint16_t) cur_use;
  uint8_t pad2[2];
  TOLMA_BE(STATUS) status;
};
TOLMA_C_TYPEDEF(struct, QU_CLEAN_STATUS);
TOLMA_STATIC_ASSERT(sizeof(QU_CLEAN_STATUS) == 24);
TOLMA_STATIC_ASSERT(offsetof(QU_CLEAN_STATUS, vol_id) == 0 && offsetof(QU_CLEAN_STATUS, media_type) == 7 &&
                    offsetof(QU_CLEAN_STATUS, home_location) == 8 && offsetof(QU_CLEAN_STATUS, pad1) == 13 &&
                    offsetof(QU_CLEAN_STATUS, max_use) == 14 && offsetof(QU_CLEAN_STATUS, cur_use) == 16 &&
                    offsetof(QU_CLEAN_STATUS, pad2) == 18 && offsetof(QU_CLEAN_STATUS, status) == 20);

// ---------------------------------------------------------------------------
// The media and drive type table (TYPE_MIXED_MEDIA_INFO)

struct MEDIA_INFO {
  MEDIA_TYPE media_type;
  // A fixed field of 11 bytes; the layout reserves none for a terminator, so reads should be
  // bounded by MEDIA_TYPE_NAME_LEN.
  char media_type_name[MEDIA_TYPE_NAME_LEN];
  TOLMA_BE(CLN_CART_CAPABILITY) clean_cart_cap;
  TOLMA_BE(int32_t) max_cleaning_usage;
  TOLMA_BE(uint16_t) compat_count;  // used entries of compat_drive_types
  DRIVE_TYPE compat_drive_types[MAX_COMPAT_DRIVE_TYPES];
};
TOLMA_C_TYPEDEF(struct, MEDIA_INFO);
// 1 + 11 + 4 + 4 + 2 + 18 = 40, with no padding. The offset of drive_type_count in
// QU_MEDIA_RESPONSE depends on this size.
TOLMA_STATIC_ASSERT(sizeof(MEDIA_INFO) == 40);
TOLMA_STATIC_ASSERT(offsetof(MEDIA_INFO, media_type) == 0 && offsetof(MEDIA_INFO, media_type_name) == 1 &&
                    offsetof(MEDIA_INFO, clean_cart_cap) == 12 && offsetof(MEDIA_INFO, max_cleaning_usage) == 16 &&
                    offsetof(MEDIA_INFO, compat_count) == 20 && offsetof(MEDIA_INFO, compat_drive_types) == 22);

struct DRIVE_TYPE_INFO {
  DRIVE_TYPE drive_type;
  char drive_type_name[DRIVE_TYPE_NAME_LEN];
  TOLMA_BE(uint16_t) compat_count;  // used entries of compat_media_types
  MEDIA_TYPE compat_media_types[MAX_COMPAT_MEDIA_TYPES];
};
TOLMA_C_TYPEDEF(struct, DRIVE_TYPE_INFO);
// 1 + 11 + 2 + 16 = 30, which is not a multiple of 4. Entries of the table therefore start at
// varying alignments, which works because the fields are byte-aligned.
TOLMA_STATIC_ASSERT(sizeof(DRIVE_TYPE_INFO) == 30);
TOLMA_STATIC_ASSERT(offsetof(DRIVE_TYPE_INFO, drive_type) == 0 && offsetof(DRIVE_TYPE_INFO, drive_type_name) == 1 &&
                    offsetof(DRIVE_TYPE_INFO, compat_count) == 12 &&
                    offsetof(DRIVE_TYPE_INFO, compat_media_types) == 14);

struct QU_MEDIA_RESPONSE {
  TOLMA_BE(uint16_t) media_count;  // used entries of media_info
  uint8_t pad1[2];
  MEDIA_INFO media_info[MAX_QU_MEDIA_TYPES];
  // Sits behind the full media_info array, not behind its used part: 4 + 42 * 40 = 1684, even when
  // media_count is 1.
  TOLMA_BE(uint16_t) drive_type_count;  // used entries of drive_type_info
  DRIVE_TYPE_INFO drive_type_info[MAX_QU_DRIVE_TYPES];
  // The drive type table ends at 1686 + 42 * 30 = 2946; 2 bytes round the size up to 2948, a
  // multiple of 4.
  uint8_t pad2[2];
};
TOLMA_C_TYPEDEF(struct, QU_MEDIA_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(QU_MEDIA_RESPONSE) == 2948);
TOLMA_STATIC_ASSERT(offsetof(QU_MEDIA_RESPONSE, media_count) == 0 && offsetof(QU_MEDIA_RESPONSE, pad1) == 2 &&
                    offsetof(QU_MEDIA_RESPONSE, media_info) == 4 &&
                    offsetof(QU_MEDIA_RESPONSE, drive_type_count) == 1684 &&
                    offsetof(QU_MEDIA_RESPONSE, drive_type_info) == 1686 && offsetof(QU_MEDIA_RESPONSE, pad2) == 2946);

// ---------------------------------------------------------------------------
// The query body

// Room for entries behind the count of a query body in the largest message.
TOLMA_CONSTANT(int, QU_MAX_ENTRY_BYTES, MAX_RESPONSE_BODY_SIZE - 48);
// The 48 bytes taken off are the status, the type, the count and its padding, so
// MAX_RESPONSE_BODY_SIZE is 3872. A change to any of these changes the capacities below, and this
// line then stops the build.
TOLMA_STATIC_ASSERT(QU_MAX_ENTRY_BYTES == 3824);

// How many entries of type E a query message (and so a query record) can
// carry.
#define TOLMA_QU_MAX_ENTRIES(E) (QU_MAX_ENTRY_BYTES / (int)sizeof(E))
#ifdef __cplusplus
// The same quotient for C++ code that has the entry as a template parameter;
// qu_max_entries<QU_PORT_STATUS> is 3824 / 12, which gives 318. C has no templates and uses the
// macro.
template <typename E>
constexpr int qu_max_entries = TOLMA_QU_MAX_ENTRIES(E);
#endif

// The division rounds down, so only whole entries count: 3824 / 36 gives 106, which fill 3816
// bytes and leave 8 unused.
TOLMA_CONSTANT(int, MAX_QU_ACS, TOLMA_QU_MAX_ENTRIES(QU_ACS_STATUS));      // 106
TOLMA_CONSTANT(int, MAX_QU_LSM, TOLMA_QU_MAX_ENTRIES(QU_LSM_STATUS));      // 106
TOLMA_CONSTANT(int, MAX_QU_CAP, TOLMA_QU_MAX_ENTRIES(QU_CAP_STATUS));      // 191
TOLMA_CONSTANT(int, MAX_QU_DRV, TOLMA_QU_MAX_ENTRIES(QU_DRIVE_STATUS));    // 191
// A mount entry has its full drive list inside, so one of 3316 bytes fits in 3824 and a second
// does not.
TOLMA_CONSTANT(int, MAX_QU_MNT, TOLMA_QU_MAX_ENTRIES(QU_MOUNT_STATUS));    // 1
TOLMA_CONSTANT(int, MAX_QU_VOL, TOLMA_QU_MAX_ENTRIES(QU_VOL_STATUS));      // 159
TOLMA_CONSTANT(int, MAX_QU_PRT, TOLMA_QU_MAX_ENTRIES(QU_PORT_STATUS));     // 318
TOLMA_CONSTANT(int, MAX_QU_REQ, TOLMA_QU_MAX_ENTRIES(QU_REQ_STATUS));      // 318
TOLMA_CONSTANT(int, MAX_QU_SCR, TOLMA_QU_MAX_ENTRIES(QU_SCRATCH_STATUS));  // 159
TOLMA_CONSTANT(int, MAX_QU_POL, TOLMA_QU_MAX_ENTRIES(QU_POOL_STATUS));     // 159
TOLMA_CONSTANT(int, MAX_QU_MSC, TOLMA_QU_MAX_ENTRIES(QU_MSC_STATUS));      // 1
TOLMA_CONSTANT(int, MAX_QU_CLN, TOLMA_QU_MAX_ENTRIES(QU_CLEAN_STATUS));    // 159
// Array bounds in the union and the records follow from these quotients. The check catches an
// entry size or body limit that changes them unnoticed, above all a mount entry grown past 3824
// bytes, whose capacity would be 0.
TOLMA_STATIC_ASSERT(MAX_QU_MNT == 1 && MAX_QU_MSC == 1 && MAX_QU_DRV == 191 && MAX_QU_ACS == 106);

// Entry lists of a query body and of a query record, by TYPE.
union QU_ENTRY_LIST {
  // The arrays overlay one another from the first byte; the type field of the body tells which one
  // the bytes hold.
  QU_ACS_STATUS acs_status[MAX_QU_ACS];
  QU_LSM_STATUS lsm_status[MAX_QU_LSM];
  QU_CAP_STATUS cap_status[MAX_QU_CAP];
  QU_DRIVE_STATUS drive_status[MAX_QU_DRV];
  QU_MOUNT_STATUS mount_status[MAX_QU_MNT];
  QU_VOL_STATUS volume_status[MAX_QU_VOL];
  QU_PORT_STATUS port_status[MAX_QU_PRT];
  QU_REQ_STATUS request_status[MAX_QU_REQ];
  QU_SCRATCH_STATUS scratch_status[MAX_QU_SCR];
  QU_POOL_STATUS pool_status[MAX_QU_POL];
  QU_MSC_STATUS mount_scratch_status[MAX_QU_MSC];
  QU_CLEAN_STATUS clean_status[MAX_QU_CLN];
  // Gives the union its full 3824 bytes. The largest typed arrays, 191 entries of 20 bytes, reach
  // only 3820, and the query body would then miss its required size by 4.
  uint8_t bytes[QU_MAX_ENTRY_BYTES];
};
TOLMA_C_TYPEDEF(union, QU_ENTRY_LIST);
// An alignment of 1 lets the list lie at any address in a message buffer, without the compiler
// adding a gap in front of it.
TOLMA_STATIC_ASSERT(sizeof(QU_ENTRY_LIST) == QU_MAX_ENTRY_BYTES && TOLMA_ALIGNOF(QU_ENTRY_LIST) == 1);

// Version 4 query body. TYPE_STORAGE_SERVER carries one QU_SRV_STATUS and
// TYPE_MIXED_MEDIA_INFO the QU_MEDIA_RESPONSE at body offset 44, without a
// count; every other TYPE carries `count` entries of its own size from
// body offset 48.
struct QUERY_RESPONSE_BODY {
  RESPONSE_STATUS message_status;
  // Has to be read before data, because it decides which member of the union is valid and whether
  // there is a count at all.
  TOLMA_BE(TYPE) type;  // what was queried
  union {
    QU_SRV_STATUS server_status;
    QU_MEDIA_RESPONSE mixed_media_info_status;
    struct {
      // Comes from the message as a 16-bit number, so it can name more entries than fit; a reader
      // must hold it to the capacity for the type and to the bytes received.
      TOLMA_BE(uint16_t) count;
      uint8_t pad[2];
      QU_ENTRY_LIST entries;
    } list;
  } data;
};
TOLMA_C_TYPEDEF(struct, QUERY_RESPONSE_BODY);
// 40 + 4 + 2 + 2 + 3824 = 3872. The list member sets the size; the server and media forms are
// shorter.
TOLMA_STATIC_ASSERT(sizeof(QUERY_RESPONSE_BODY) == MAX_RESPONSE_BODY_SIZE);
TOLMA_STATIC_ASSERT(offsetof(QUERY_RESPONSE_BODY, type) == 40 && offsetof(QUERY_RESPONSE_BODY, data) == 44 &&
                    offsetof(QUERY_RESPONSE_BODY, data.list.entries) == 48);

// ---------------------------------------------------------------------------
// Query result records: status at 0, the entry count at 4 (then 2 padding
// bytes), the entries from record offset 8 in exactly the layout of the
// body. Each response fills the record afresh.

#define TOLMA_QUERY_RECORD(record, status_field, entry, array, capacity)                           \
  struct record {                                                                                  \
    TOLMA_BE(STATUS) status_field;                                                                 \
    TOLMA_BE(uint16_t) count;                                                                      \
    uint8_t pad[2];                                                                                \
    entry array[capacity];                                                                         \
  };                                                                                               \
  TOLMA_C_TYPEDEF(struct, record);                                                                 \
  TOLMA_STATIC_ASSERT(sizeof(record) == 8 + sizeof(entry) * (capacity) && sizeof(record) <= 4096); \
  TOLMA_STATIC_ASSERT(offsetof(record, count) == 4 && offsetof(record, pad) == 6 && offsetof(record, array) == 8)

// A server query carries exactly one entry; count is then 1.
TOLMA_QUERY_RECORD(QUERY_SRV_RESPONSE, query_srv_status, QU_SRV_STATUS, srv_status, 1);
// 8 + 106 * 36 = 3824 bytes, within the 4096 that the macro checks for, so the record fits the
// application's response buffer.
TOLMA_QUERY_RECORD(QUERY_ACS_RESPONSE, query_acs_status, QU_ACS_STATUS, acs_status, MAX_QU_ACS);
TOLMA_QUERY_RECORD(QUERY_LSM_RESPONSE, query_lsm_status, QU_LSM_STATUS, lsm_status, MAX_QU_LSM);
TOLMA_QUERY_RECORD(QUERY_CAP_RESPONSE, query_cap_status, QU_CAP_STATUS, cap_status, MAX_QU_CAP);
// With 191 entries the record takes 3828 bytes. A count of 0 is possible, so drive_report tests it
// before it looks at drv_status[0].
TOLMA_QUERY_RECORD(QUERY_DRV_RESPONSE, query_drv_status, QU_DRIVE_STATUS, drv_status, MAX_QU_DRV);
// Two counts apply here: count is for mount entries, of which there is room for one, and
// drive_count inside the entry is for its drives.
TOLMA_QUERY_RECORD(QUERY_MNT_RESPONSE, query_mnt_status, QU_MOUNT_STATUS, mnt_status, MAX_QU_MNT);
TOLMA_QUERY_RECORD(QUERY_VOL_RESPONSE, query_vol_status, QU_VOL_STATUS, vol_status, MAX_QU_VOL);
TOLMA_QUERY_RECORD(QUERY_PORT_RESPONSE, query_port_status, QU_PORT_STATUS, prt_status, MAX_QU_PRT);
TOLMA_QUERY_RECORD(QUERY_REQ_RESPONSE, query_req_status, QU_REQ_STATUS, req_status, MAX_QU_REQ);
TOLMA_QUERY_RECORD(QUERY_SCR_RESPONSE, query_scr_status, QU_SCRATCH_STATUS, scr_status, MAX_QU_SCR);
TOLMA_QUERY_RECORD(QUERY_POL_RESPONSE, query_pol_status, QU_POOL_STATUS, pol_status, MAX_QU_POL);
TOLMA_QUERY_RECORD(QUERY_MSC_RESPONSE, query_msc_status, QU_MSC_STATUS, msc_status, MAX_QU_MSC);
TOLMA_QUERY_RECORD(QUERY_CLN_RESPONSE, query_cln_status, QU_CLEAN_STATUS, cln_status, MAX_QU_CLN);

#undef TOLMA_QUERY_RECORD

// Written out by hand because the table brings its own two counts; the macro would put another
// count and padding in front of it.
struct QUERY_MMI_RESPONSE {
  TOLMA_BE(STATUS) query_mmi_status;
  // Follows the status directly, so media_count lies at offset 4, where the other records have
  // count, and media_info starts at 8 like their arrays.
  QU_MEDIA_RESPONSE mixed_media_info_status;
};
TOLMA_C_TYPEDEF(struct, QUERY_MMI_RESPONSE);
TOLMA_STATIC_ASSERT(sizeof(QUERY_MMI_RESPONSE) == 2952);
// Record offsets are those of the table plus 4 for the status: 1684 becomes 1688 for
// drive_type_count.
TOLMA_STATIC_ASSERT(offsetof(QUERY_MMI_RESPONSE, mixed_media_info_status) == 4 &&
                    offsetof(QUERY_MMI_RESPONSE, mixed_media_info_status.media_count) == 4 &&
                    offsetof(QUERY_MMI_RESPONSE, mixed_media_info_status.drive_type_count) == 1688);

#endif
