// Request bodies, versions 0 to 4.
#include <cstdio>

#include "cl_names.h"
#include "message_header.h"
#include "td_decode.h"
#include "td_print.h"

namespace {

int32_t st_i32(const uint8_t* p) { return static_cast<int32_t>(td_get_u32(p)); }

// Bodies of the requests that exist only in extended form.
const uint8_t* st_ext_body() { return td_msg_start() + TD_BODY_OFFSET; }

void st_fixed() { std::fputs(TD_FIXED_HEADING, stdout); }
void st_variable() { std::fputs(TD_VARIABLE_HEADING, stdout); }

// Prints the CAP id at p in the form of the packet version.
void st_capid(const uint8_t* p, int32_t version) {
  if (version > 1) {
    td_print_capid(p);
  } else {
    td_print_v0_capid(p);
  }
}

// Prints the count at p and, for a non-zero count, the identifiers of `type`
// that follow from `list`.
void st_id_list_if_count(const uint8_t* count_at, const uint8_t* list, int32_t type, int32_t version) {
  td_print_count(count_at);
  uint16_t count = td_get_u16(count_at);
  if (count == 0) return;
  st_variable();
  td_print_id_list(list, type, count, version);
}

}  // namespace

void td_invalid_command(int32_t) { std::fputs("\nInvalid Command, unable to decode!\n", stdout); }
void td_idle_command(int32_t) { std::fputs("Idle command has no command specific portion\n", stdout); }
void td_start_command(int32_t) { std::fputs("Start command has no command specific portion\n", stdout); }

void td_audit_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  st_capid(b, version);
  td_print_type(b + 4);
  st_id_list_if_count(b + 8, b + 10, st_i32(b + 4), version);
}

void td_cancel_req(int32_t version) { td_print_msgid(td_body(version)); }

void td_dismount_req(int32_t version) {
  const uint8_t* b = td_body(version);
  td_print_volid(b);
  td_print_driveid(b + 7);
}

void td_eject_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  const uint8_t* count_at = b + 4;
  const uint8_t* list = b + 6;
  bool ranges = (td_xopts & RANGE) != 0;
  if (version == 0) {
    count_at = b + 2;
    list = b + 4;
    ranges = false;
  } else if (version == 1) {
    count_at = b + 2;
    list = b + 4;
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
  if ((td_mopts & EXTENDED) != 0 && (td_xopts & VIRTUAL) != 0) {
    td_venter_req(version);
    return;
  }
  st_capid(td_body(version), version);
}

void td_venter_req(int32_t version) {
  const uint8_t* b = td_body(version);
  std::fputs("  Fixed Portion (venter):\n", stdout);
  const uint8_t* count_at = b + 4;
  const uint8_t* list = b + 6;
  if (version == 1) {
    td_print_v0_capid(b);
    count_at = b + 2;
    list = b + 4;
  } else {
    td_print_capid(b);
  }
  td_print_count(count_at);
  st_variable();
  td_print_volid_list(list, td_get_u16(count_at));
}

void td_mount_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_volid(b);
  td_print_count(b + 8);
  st_variable();
  td_print_driveid_list(b + 10, td_get_u16(b + 8));
}

void td_query_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_type(b);
  int32_t type = st_i32(b);
  if (version == 0) {
    st_id_list_if_count(b + 4, b + 6, type, 0);
    return;
  }
  if (version != 4) {
    st_id_list_if_count(b + 4, b + 8, type, version);
    return;
  }
  const uint8_t* count_at = b + 4;
  const uint8_t* list = b + 6;
  switch (type) {
    case TYPE_ACS:
    case TYPE_LSM:
    case TYPE_CAP:
    case TYPE_DRIVE:
    case TYPE_MOUNT:
    case TYPE_VOLUME:
    case TYPE_CLEAN:
    case TYPE_PORT:
    case TYPE_KOSAN_REQUEST:
      break;
    case TYPE_SCRATCH:
    case TYPE_POOL:
      list = b + 8;
      break;
    case TYPE_MOUNT_SCRATCH:
      // The media type at 4 is not shown.
      count_at = b + 6;
      list = b + 8;
      break;
    default:
      return;
  }
  td_print_count(count_at);
  st_variable();
  td_print_id_list(list, type, td_get_u16(count_at), version);
}

void td_vary_req(int32_t version) {
  const uint8_t* b = td_body(version);
  st_fixed();
  td_print_state(b);
  td_print_type(b + 4);
  st_id_list_if_count(b + 8, b + 10, st_i32(b + 4), version);
}

void td_set_scratch_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_poolid(b);
  td_print_count(b + 4);
  uint16_t count = td_get_u16(b + 4);
  if (count == 0) return;
  st_variable();
  td_print_volrange_list(b + 6, count);
}

void td_define_pool_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_low_water_mark(b);
  td_print_high_water_mark(b + 4);
  td_print_pool_attr(b + 8);
  td_print_count(b + 12);
  uint16_t count = td_get_u16(b + 12);
  if (count == 0) return;
  st_variable();
  td_print_poolid_list(b + 16, count);
}

void td_delete_pool_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_count(b);
  uint16_t count = td_get_u16(b);
  if (count == 0) return;
  st_variable();
  td_print_poolid_list(b + 4, count);
}

void td_set_clean_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_max_use(b);
  td_print_count(b + 2);
  uint16_t count = td_get_u16(b + 2);
  if (count == 0) return;
  st_variable();
  td_print_volrange_list(b + 4, count);
}

void td_mount_scratch_req(int32_t version) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_poolid(b);
  const uint8_t* count_at = b + 6;
  const uint8_t* list = b + 8;
  if (version >= 1 && version <= 3) {
    count_at = b + 4;
    list = b + 6;
  } else {
    td_print_media_type(b + 4);
  }
  td_print_count(count_at);
  st_variable();
  td_print_driveid_list(list, td_get_u16(count_at));
}

void td_lock_req(int32_t) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_type(b);
  td_print_count(b + 4);
  uint16_t count = td_get_u16(b + 4);
  st_variable();
  switch (st_i32(b)) {
    case TYPE_VOLUME:
      td_print_volid_list(b + 6, count);
      break;
    case TYPE_DRIVE:
      td_print_driveid_list(b + 6, count);
      break;
    default:
      std::fputs("Invalid type, unable to decode!\n", stdout);
      break;
  }
}

void td_set_cap_req(int32_t version) {
  const uint8_t* b = st_ext_body();
  st_fixed();
  td_print_cap_priority(b);
  if (version == 1) {
    td_print_count(b + 2);
    uint16_t count = td_get_u16(b + 2);
    if (count == 0) return;
    st_variable();
    td_print_v0_capid_list(b + 4, count);
    return;
  }
  td_print_cap_mode(b + 4);
  td_print_count(b + 8);
  uint16_t count = td_get_u16(b + 8);
  if (count == 0) return;
  st_variable();
  td_print_capid_list(b + 10, count);
}

int td_decode_req(int32_t version, COMMAND command) {
  if (version >= 5) {
    std::printf("Invalid version: %d, unable to decode!\n", static_cast<int>(version));
    return 1;
  }
  std::printf("\nVersion %d %s Request\n", static_cast<int>(version), cl_command(command));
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
