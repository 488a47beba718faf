// Layouts of the response bodies and of their list elements, as data: each
// record is the list of its printed fields (offset inside the record and the
// printer of the field), in print order. A count may govern a list that
// follows it; the list names its first element's offset and its element
// record, or a table that chooses the element record by a TYPE field.
#ifndef TOLMA_PKTLENS_TD_RESP_TABLES_H
#define TOLMA_PKTLENS_TD_RESP_TABLES_H

#include <cstddef>
#include <cstdint>
#include <span>

// How a field is printed. The width of each kind is td_resp_width().
enum class TD_RF : uint8_t {
  STATUS_REC,      // the 40-byte response status record
  STATUS,          // "status", 4
  TYPE,            // "type", 4
  STATE,           // "state", 4
  COUNT,           // "count", 2; may govern a list
  COMMAND,         // "command", 4
  VOLID,           // "volume_id", 7
  DRIVEID,         // "drive_id", 4
  MSGID,           // "message_id", 2
  ACSID,           // "acs_id", 1
  LSMID,           // "lsm_id", 2
  V0CAPID,         // "cap_id", 2 (ACS and LSM only)
  CAPID,           // "cap_id", 3
  CELLID,          // "cell_id", 5
  PORTID,          // "port_id", 2
  POOLID,          // "pool_id", 4
  PANELID,         // "panel_id", 3
  SUBPANELID,      // "subpanel_id", 7
  LOCK_ID,         // "lock_id", 2
  USERID,          // "user_id", 64
  FREECELLS,       // "freecells", 4
  LOW_WATER_MARK,  // "low_water_mark", 4
  HIGH_WATER_MARK, // "high_water_mark", 4
  POOL_ATTR,       // "pool_attributes", 4
  MAX_USE,         // "max_use", 2
  CUR_USE,         // "cur_use", 2
  PRIORITY,        // "cap_priority", 1
  CAP_MODE,        // "cap_mode", 4
  MEDIA,           // "media_type", 1
  DRIVE_TYPE,      // "drive_type", 1
  LOCATION,        // "location", 4
  CLEAN_CART_CAP,  // "clean cart capability", 4
  LOCK_DURATION,   // "lock_duration", 4
  LOCK_PENDING,    // "lock_pending", 4
  CAP_SIZE,        // "cap size", 2
  VOLUME_COUNT,    // "volume count", 4
  MEDIA_TYPE_NAME, // "media_type_name", 11 characters
  DRIVE_TYPE_NAME, // "drive_type_name", 11 characters
  REQ_SUMMARY,     // requests summary: ten 16-bit counts, 20 bytes
  LOCATION_ID,     // 8-byte location: a cell id or a drive id, chosen by
                   // the location type in the 4 bytes before it
};

// Bytes of the packet that a field of this kind reads.
std::size_t td_resp_width(TD_RF kind);

struct TD_RESP_LIST;

struct TD_RESP_FIELD {
  uint16_t offset;
  TD_RF kind;
  const TD_RESP_LIST* list = nullptr;  // only for COUNT: the list it governs
};

struct TD_RESP_RECORD {
  uint16_t size;  // step from one element to the next
  std::span<const TD_RESP_FIELD> fields;
};

// Element record of a list chosen by the value of a TYPE field.
struct TD_RESP_TYPED {
  int32_t type;
  const TD_RESP_RECORD* record;
};

enum class TD_HEADING : uint8_t {
  NONE,            // inner lists of an element: no heading
  IF_COUNT,        // the variable heading and the list only for a non-zero count
};

enum class TD_UNKNOWN_TYPE : uint8_t {
  NOTHING,         // a TYPE without an element record prints nothing
  INVALID_LINE,    // ... prints "Invalid type, unable to decode!\n"
};

struct TD_RESP_LIST {
  uint16_t first;  // offset of element 0 from the start of the enclosing record
  TD_HEADING heading;
  const TD_RESP_RECORD* element;  // the element record, or nullptr to choose by TYPE
  std::span<const TD_RESP_TYPED> by_type = {};
  uint16_t type_offset = 0;  // offset of the TYPE field in the enclosing record
  TD_UNKNOWN_TYPE unknown = TD_UNKNOWN_TYPE::NOTHING;
};

struct TD_RESP_BODY {
  bool fixed_heading;  // "  Fixed Portion:\n" before the fields
  TD_RESP_RECORD record;
};

// One entry of the version 4 query list: the element record of a TYPE, and
// whether a count stands before the entries (the server record and the media
// information block have none and stand where the count would).
struct TD_RESP_V4_QUERY {
  int32_t type;
  const TD_RESP_RECORD* record;
  bool counted;
};

// Bodies of the responses, by command and layout generation.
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
// Query body of version 4 up to the list: status record and TYPE.
extern const TD_RESP_BODY td_query_v4_body;
// The version 4 query lists, from body offset 44.
constexpr uint16_t TD_V4_QUERY_LIST_OFFSET = 44;  // QUERY_RESPONSE_BODY data
extern const std::span<const TD_RESP_V4_QUERY> td_query_v4_lists;

#endif
