// Request bodies, versions 0 to 4.
#include "td_decode.h"
#include "td_out.h"
#include "td_print.h"

#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "cl_names.h"
#include "message_header.h"

namespace {

// The address of `field` of the request record `record` in the body at `b`.
#define AT(b, record, field) ((b) + offsetof(record, field))

// Versions 0 and 1 exist only in traces: their layouts, where they differ
// from the records of version 2 and later, as numbers. Their CAP id is 2
// bytes (ACS and LSM), so counts and lists behind it stand a byte earlier.
constexpr std::size_t V0_EJECT_COUNT = 2, V0_EJECT_LIST = 4;
// The list follows directly behind the 2-byte count, which td_query_req reads at the offset of
// V3_QUERY_REQUEST.
constexpr std::size_t V0_QUERY_LIST = 6;  // version 0 queries have no padding before the list
// The same positions as in the old eject body: a 2-byte count at 2 and the list right behind it at
// 4.
constexpr std::size_t V1_SET_CAP_COUNT = 2, V1_SET_CAP_LIST = 4;

int32_t st_i32(const uint8_t* p) { return static_cast<int32_t>(td_get_u32(p)); }

// Bodies of the requests that exist only in extended form.
const uint8_t* st_ext_body() { return td_msg_start() + TD_BODY_OFFSET; }

void st_fixed() { td_out(TD_FIXED_HEADING); }
// Callers differ in when they print this heading. Eject, virtual enter, mount, scratch mount, lock
// and the version 4 query print it even for an empty list; the others leave it out when the count
// is 0.
void st_variable() { td_out(TD_VARIABLE_HEADING); }

// Prints the CAP id at p in the form of the packet version.
void st_capid(const uint8_t* p, int32_t version) {
  // Negative versions take the 2-byte form here. td_eject_req makes its own test because it gives
  // them the 3-byte form.
  if (version > 1) {
    td_print_capid(p);
  } else {
    td_print_v0_capid(p);
  }
}

// Prints the count at p and, for a non-zero count, the identifiers of `type`
// that follow from `list`.
void st_id_list_if_count(const uint8_t* count_at, const uint8_t* list, int32_t type, int32_t version) {
  // The count line appears even for 0; only the heading and the list depend on it. The version is
  // handed on with the list because the form of an identifier can differ between versions.
  td_print_count(count_at);
  uint16_t count = td_get_u16(count_at);
  if (count == 0) return;
  st_variable();
  td_print_id_list(list, type, count, version);
}

}  // namespace

void td_invalid_command(int32_t) { td_out_literal("\nInvalid Command, unable to decode!\n"); }
void td_idle_command(int32_t) { td_out_literal("Idle command has no command specific portion\n"); }
void td_start_command(int32_t) { td_out_literal("Start command has no command specific portion\n"); }

// The offsets are those of AUDIT_REQUEST for every version; only the form of the CAP id changes.
// The type read from the body decides how the identifiers behind the count are interpreted.
void td_audit_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  st_capid(AT(b, AUDIT_REQUEST, cap_id), version);
  td_print_type(AT(b, AUDIT_REQUEST, type));
  st_id_list_if_count(AT(b, AUDIT_REQUEST, count), AT(b, AUDIT_REQUEST, identifier), st_i32(AT(b, AUDIT_REQUEST, type)),
                      version);
}

// The body is a single message id at its very start, so there are no headings and no count.
void td_cancel_req(int32_t version) { td_print_msgid(td_body(version)); }

void td_dismount_req(int32_t version) {
  const uint8_t* b = td_body(version);
  td_print_volid(AT(b, DISMOUNT_REQUEST, volume_id));
  td_print_driveid(AT(b, DISMOUNT_REQUEST, drive_id));
}

void td_eject_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  // Single volumes and volume ranges share the positions of count and list. The assertion guards
  // this, since the offsets of EJECT_REQUEST are used below for both forms.
  static_assert(offsetof(EJECT_REQUEST, count) == offsetof(EXT_EJECT_REQUEST, count) &&
                offsetof(EJECT_REQUEST, volume_id) == offsetof(EXT_EJECT_REQUEST, volume_range));
  const uint8_t* count_at = AT(b, EJECT_REQUEST, count);
  const uint8_t* list = AT(b, EJECT_REQUEST, volume_id);
  // RANGE only changes how the list entries are read, as ranges instead of single volume ids.
  bool ranges = (td_xopts & RANGE) != 0;
  // In version 0 the CAP id takes bytes 0 and 1, the count bytes 2 and 3, and the list starts at
  // 4. Ranges are switched off because a header that is not extended also reports version 0 and
  // leaves td_xopts unset for this packet.
  if (version == 0) {
    count_at = b + V0_EJECT_COUNT;
    list = b + V0_EJECT_LIST;
    ranges = false;
  } else if (version == 1) {
    count_at = b + V0_EJECT_COUNT;
    list = b + V0_EJECT_LIST;
  }
  // Only versions 0 and 1 carry the 2-byte CAP id; every other version,
  // negative ones included, has the 3-byte form.
  if (version == 0 || version == 1) {
    td_print_v0_capid(b);
  } else {
    td_print_capid(b);
  }
  td_print_count(count_at);
  uint16_t count = td_get_u16(count_at);
  st_variable();
  if (ranges) {
    td_print_volrange_list(list, count);
  } else {
    td_print_volid_list(list, count);
  }
}

void td_enter_req(int32_t version) {
  // EXTENDED is tested first because td_xopts belongs to this packet only when the header is
  // extended. A virtual enter has a count and a volume list, whereas the plain one below is just a
  // CAP id.
  if ((td_mopts & EXTENDED) != 0 && (td_xopts & VIRTUAL) != 0) {
    td_venter_req(version);
    return;
  }
  st_capid(td_body(version), version);
}

void td_venter_req(int32_t version) {
  const uint8_t* b = td_body(version);
  td_out_literal("  Fixed Portion (venter):\n");
  const uint8_t* count_at = AT(b, VENTER_REQUEST, count);
  const uint8_t* list = AT(b, VENTER_REQUEST, volume_id);
  // Version 1 has the same start as the old eject body, a 2-byte CAP id, count at 2 and list at 4,
  // so the eject constants are reused. Every other version uses the offsets of VENTER_REQUEST.
  if (version == 1) {
    td_print_v0_capid(b);
    count_at = b + V0_EJECT_COUNT;
    list = b + V0_EJECT_LIST;
  } else {
    td_print_capid(b);
  }
  td_print_count(count_at);
  st_variable();
  td_print_volid_list(list, td_get_u16(count_at));
}

// One volume is followed by a counted list of drives. The layout is the same for every version,
// and an empty list still gets its heading.
void td_mount_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_volid(AT(b, MOUNT_REQUEST, volume_id));
  td_print_count(AT(b, MOUNT_REQUEST, count));
  st_variable();
  td_print_driveid_list(AT(b, MOUNT_REQUEST, drive_id), td_get_u16(AT(b, MOUNT_REQUEST, count)));
}

// Three layouts are told apart by version: 0 with its list at byte 6, 4 with selection criteria
// that depend on the type, and everything else in the version 3 form. The type stands at the same
// place in all of them and is printed first.
void td_query_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_type(AT(b, QUERY_REQUEST, type));
  int32_t type = st_i32(AT(b, QUERY_REQUEST, type));
  if (version == 0) {
    st_id_list_if_count(AT(b, V3_QUERY_REQUEST, count), b + V0_QUERY_LIST, type, 0);
    return;
  }
  if (version != 4) {
    st_id_list_if_count(AT(b, V3_QUERY_REQUEST, count), AT(b, V3_QUERY_REQUEST, identifier), type, version);
    return;
  }
  // In version 4 the count and list are found by two offsets added together: the criteria within
  // the request, then the field within the selection record that fits the type.
  const uint8_t* criteria = AT(b, QUERY_REQUEST, select_criteria);
  const uint8_t* count_at = AT(criteria, QUERY_ID_SELECTION, count);
  const uint8_t* list = AT(criteria, QUERY_ID_SELECTION, identifier);
  switch (type) {
    case TYPE_ACS:
    case TYPE_LSM:
    case TYPE_CAP:
    case TYPE_DRIVE:
    case TYPE_MOUNT:
    case TYPE_VOLUME:
    case TYPE_CLEAN:
    case TYPE_PORT:
    // These types keep the QUERY_ID_SELECTION positions set before the switch.
    case TYPE_KOSAN_REQUEST: break;
    // Both types select by pool, so the count and list come from the pool record instead.
    case TYPE_SCRATCH:
    case TYPE_POOL:
      count_at = AT(criteria, QUERY_POOL_SELECTION, count);
      list = AT(criteria, QUERY_POOL_SELECTION, pool_id);
      break;
    case TYPE_MOUNT_SCRATCH:
      // The media type is not shown.
      count_at = AT(criteria, QUERY_MOUNT_SCRATCH_SELECTION, count);
      list = AT(criteria, QUERY_MOUNT_SCRATCH_SELECTION, pool_id);
      break;
    // For an unknown type the place of the count is not known either, so the report of the body
    // ends after the type line.
    default: return;
  }
  td_print_count(count_at);
  st_variable();
  td_print_id_list(list, type, td_get_u16(count_at), version);
}

void td_vary_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_state(AT(b, VARY_REQUEST, state));
  td_print_type(AT(b, VARY_REQUEST, type));
  // The identifiers are read according to the type in the body, so a vary of drives lists drive
  // ids. A count of 0 ends the output after the count line.
  st_id_list_if_count(AT(b, VARY_REQUEST, count), AT(b, VARY_REQUEST, identifier), st_i32(AT(b, VARY_REQUEST, type)),
                      version);
}

// The version is ignored, and the body is taken at the fixed offset behind an extended header
// instead of through td_body. The entries are volume ranges whether or not RANGE is set.
void td_set_scratch_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_poolid(AT(b, SET_SCRATCH_REQUEST, pool_id));
  td_print_count(AT(b, SET_SCRATCH_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, SET_SCRATCH_REQUEST, count));
  if (count == 0) return;
  st_variable();
  td_print_volrange_list(AT(b, SET_SCRATCH_REQUEST, vol_range), count);
}

// The water marks and attributes apply to all the pools listed. With a count of 0 only the fixed
// portion is printed.
void td_define_pool_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_low_water_mark(AT(b, DEFINE_POOL_REQUEST, low_water_mark));
  td_print_high_water_mark(AT(b, DEFINE_POOL_REQUEST, high_water_mark));
  td_print_pool_attr(AT(b, DEFINE_POOL_REQUEST, pool_attributes));
  td_print_count(AT(b, DEFINE_POOL_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, DEFINE_POOL_REQUEST, count));
  if (count == 0) return;
  st_variable();
  td_print_poolid_list(AT(b, DEFINE_POOL_REQUEST, pool_id), count);
}

void td_delete_pool_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_count(AT(b, DELETE_POOL_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, DELETE_POOL_REQUEST, count));
  if (count == 0) return;
  st_variable();
  td_print_poolid_list(AT(b, DELETE_POOL_REQUEST, pool_id), count);
}

// Follows the pattern of td_set_scratch_req, with the maximum use in place of the pool, and lists
// volume ranges too.
void td_set_clean_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_max_use(AT(b, SET_CLEAN_REQUEST, max_use));
  td_print_count(AT(b, SET_CLEAN_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, SET_CLEAN_REQUEST, count));
  if (count == 0) return;
  st_variable();
  td_print_volrange_list(AT(b, SET_CLEAN_REQUEST, vol_range), count);
}

void td_mount_scratch_req(int32_t version) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_poolid(AT(b, MOUNT_SCRATCH_REQUEST, pool_id));
  const uint8_t* count_at = AT(b, MOUNT_SCRATCH_REQUEST, count);
  const uint8_t* list = AT(b, MOUNT_SCRATCH_REQUEST, drive_id);
  // Versions 1 to 3 have no media type line, and their count and list are taken from the older
  // record. Version 0 and versions outside that range fall to the current layout.
  if (version >= 1 && version <= 3) {  // version 1 has the layout of versions 2 and 3
    count_at = AT(b, V3_MOUNT_SCRATCH_REQUEST, count);
    list = AT(b, V3_MOUNT_SCRATCH_REQUEST, drive_id);
  } else {
    td_print_media_type(AT(b, MOUNT_SCRATCH_REQUEST, media_type));
  }
  td_print_count(count_at);
  st_variable();
  td_print_driveid_list(list, td_get_u16(count_at));
}

// Serves four commands, lock, unlock, clear lock and query lock, which share one body layout.
void td_lock_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_type(AT(b, LOCK_REQUEST, type));
  td_print_count(AT(b, LOCK_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, LOCK_REQUEST, count));
  st_variable();
  // The entry form depends on the type, and only volumes and drives are decoded. For any other
  // type the count has already been shown, and a message takes the place of the list.
  switch (st_i32(AT(b, LOCK_REQUEST, type))) {
    case TYPE_VOLUME: td_print_volid_list(AT(b, LOCK_REQUEST, identifier), count); break;
    case TYPE_DRIVE: td_print_driveid_list(AT(b, LOCK_REQUEST, identifier), count); break;
    default: td_out_literal("Invalid type, unable to decode!\n"); break;
  }
}

void td_set_cap_req(int32_t version) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_cap_priority(AT(b, SET_CAP_REQUEST, cap_priority));
  // Version 1 has no CAP mode and uses 2-byte CAP ids. With a count of 2 the ids stand at bytes 4
  // and 6. The priority was already printed, since its place does not depend on the version.
  if (version == 1) {
    td_print_count(b + V1_SET_CAP_COUNT);
    uint16_t count = td_get_u16(b + V1_SET_CAP_COUNT);
    if (count == 0) return;
    st_variable();
    td_print_v0_capid_list(b + V1_SET_CAP_LIST, count);
    return;
  }
  td_print_cap_mode(AT(b, SET_CAP_REQUEST, cap_mode));
  td_print_count(AT(b, SET_CAP_REQUEST, count));
  uint16_t count = td_get_u16(AT(b, SET_CAP_REQUEST, count));
  if (count == 0) return;
  st_variable();
  td_print_capid_list(AT(b, SET_CAP_REQUEST, cap_id), count);
}

int td_decode_req(int32_t version, COMMAND command) {
  // Only the upper end is checked, so negative versions go on to the decoders. This path prints
  // the invalid version line alone, without the line that opens a body.
  if (version >= 5) {
    td_invalid_version(version);
    return 1;
  }
  td_version_line(version, command, "Request");
  // The command comes straight from the packet and may match no enumerator, so it is compared as a
  // number and unknown values reach the default.
  switch (static_cast<int32_t>(command)) {
    case COMMAND_AUDIT: td_audit_req(version); break;
    case COMMAND_CANCEL: td_cancel_req(version); break;
    case COMMAND_DISMOUNT: td_dismount_req(version); break;
    case COMMAND_EJECT: td_eject_req(version); break;
    case COMMAND_ENTER: td_enter_req(version); break;
    case COMMAND_IDLE: td_idle_command(version); break;
    case COMMAND_MOUNT: td_mount_req(version); break;
    case COMMAND_QUERY: td_query_req(version); break;
    case COMMAND_START: td_start_command(version); break;
    case COMMAND_VARY: td_vary_req(version); break;
    case COMMAND_SET_SCRATCH: td_set_scratch_req(version); break;
    case COMMAND_DEFINE_POOL: td_define_pool_req(version); break;
    case COMMAND_DELETE_POOL: td_delete_pool_req(version); break;
    case COMMAND_SET_CLEAN: td_set_clean_req(version); break;
    case COMMAND_MOUNT_SCRATCH: td_mount_scratch_req(version); break;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK: td_lock_req(version); break;
    case COMMAND_SET_CAP: td_set_cap_req(version); break;
    default: td_invalid_command(version); break;
  }
  return 0;
}
