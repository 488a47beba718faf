// Response bodies of the trace decoder.
//
// The layouts are data (td_resp_tables.cpp); this file walks them. A count
// taken from a packet is followed only as far as the packet buffer reaches:
// a list ends at the first element whose fields do not all lie inside
// td_msg_buf.
#include "td_decode_resp.h"


#include "cl_names.h"
#include "message_header.h"
#include "td_decode.h"
#include "td_out.h"
#include "td_print.h"
#include "td_resp.h"
#include "td_resp_tables.h"

#include "acs_query.h"

namespace {

// Prints response bodies by walking layout tables. td_decode_resp picks a function by command,
// which picks the body address and a table by version; st_print_body then prints the fields in
// table order. A count field with a list attached leads on to st_print_list, st_print_elements and
// st_print_record, which can come back to st_print_field for lists inside elements. Version 4
// queries add a second step, st_decode_response_list, after the fixed part. Nothing is kept
// between calls except the packet state, such as td_mopts, that the decoder shares.
const char st_invalid_type_line[] = "Invalid type, unable to decode!\n";

// Labels of the requests summary's counts, in their order in the record:
// rows by command, columns current and pending.
const char* const st_req_sum_labels[REQ_SUMMARY_ROWS][2] = {{"AUDIT current", "AUDIT pending"},
                                             {"DISMOUNT current", "DISMOUNT pending"},
                                             {"MOUNT current", "MOUNT pending"},
                                             {"ENTER current", "ENTER pending"},
                                             {"EJECT current", "EJECT pending"}};

// Bytes from the start of a record to the end of the last field it prints.
std::size_t st_extent(const TD_RESP_RECORD& record) {
  // The largest field end wins, so table order does not matter: a field at offset 8 with width 2
  // ends at 10. Padding behind the last field is not counted, and an element that lacks only its
  // padding is still printed.
  std::size_t extent = 0;
  for (const TD_RESP_FIELD& field : record.fields) {
    std::size_t end = field.offset + td_resp_width(field.kind);
    if (end > extent) extent = end;
  }
  return extent;
}

int32_t st_get_i32(const uint8_t* p) { return static_cast<int32_t>(td_get_u32(p)); }

void st_decode_req_sum(const uint8_t* p) {
  // Both sizes come from the record itself. The number of columns that follows from them has to
  // match the two labels per row in st_req_sum_labels.
  constexpr std::size_t row_size = sizeof(REQ_SUMMARY::requests[0]), count_size = sizeof(REQ_SUMMARY::requests[0][0]);
  for (std::size_t row = 0; row < REQ_SUMMARY_ROWS; ++row) {
    for (std::size_t column = 0; column < row_size / count_size; ++column) {
      // Rows lie one after another: "MOUNT pending" is row 2, column 1, at two row sizes plus one
      // count size from the start of the table.
      const uint8_t* count = p + offsetof(REQ_SUMMARY, requests) + row_size * row + count_size * column;
      td_print(st_req_sum_labels[row][column], count, count_size, td_ustoa(td_get_u16(count)));
    }
  }
}

// The location of a volume: a cell or a drive, as the location type in the
// field before it says.
void st_print_location_id(const uint8_t* p) {
  // Reads backwards from the field, so a layout may use LOCATION_ID only directly behind a
  // LOCATION field, with no gap.
  switch (st_get_i32(p - sizeof(LOCATION))) {
    case LOCATION_CELL:
      td_print_cellid(p);
      break;
    case LOCATION_DRIVE:
      td_print_driveid(p);
      break;
    default:
      td_out_literal("Invalid location type\n");
      break;
  }
}

// Declared early because fields and lists call each other: a count field prints its list, and the
// list prints the fields of its elements.
void st_print_list(const uint8_t* base, const TD_RESP_LIST& list, uint16_t count);

void st_print_field(const uint8_t* base, const TD_RESP_FIELD& field) {
  // Offsets are relative to the record being printed, which is the body or one list element.
  const uint8_t* p = base + field.offset;
  switch (field.kind) {
    case TD_RF::STATUS_REC: td_decode_resp_status(p); break;
    case TD_RF::STATUS: td_print_status(p); break;
    case TD_RF::TYPE: td_print_type(p); break;
    case TD_RF::STATE: td_print_state(p); break;
    case TD_RF::COUNT:
      td_print_count(p);
      // The list is printed at once, before the next field of the record. Its offsets count from
      // the same base as the count field, not from the count itself.
      if (field.list != nullptr) st_print_list(base, *field.list, td_get_u16(p));
      break;
    case TD_RF::COMMAND: td_print_command(p); break;
    case TD_RF::VOLID: td_print_volid(p); break;
    case TD_RF::DRIVEID: td_print_driveid(p); break;
    case TD_RF::MSGID: td_print_msgid(p); break;
    case TD_RF::ACSID: td_print_acs(p); break;
    case TD_RF::LSMID: td_print_lsmid(p); break;
    case TD_RF::V0CAPID: td_print_v0_capid(p); break;
    case TD_RF::CAPID: td_print_capid(p); break;
    case TD_RF::CELLID: td_print_cellid(p); break;
    case TD_RF::PORTID: td_print_portid(p); break;
    case TD_RF::POOLID: td_print_poolid(p); break;
    case TD_RF::PANELID: td_print_panelid(p); break;
    case TD_RF::SUBPANELID: td_print_subpanelid(p); break;
    case TD_RF::LOCK_ID: td_print_lockid(p); break;
    case TD_RF::USERID: td_print_userid(p); break;
    case TD_RF::FREECELLS: td_print_freecells(p); break;
    case TD_RF::LOW_WATER_MARK: td_print_low_water_mark(p); break;
    case TD_RF::HIGH_WATER_MARK: td_print_high_water_mark(p); break;
    case TD_RF::POOL_ATTR: td_print_pool_attr(p); break;
    case TD_RF::MAX_USE: td_print_max_use(p); break;
    case TD_RF::CUR_USE: td_print_cur_use(p); break;
    case TD_RF::PRIORITY: td_print_cap_priority(p); break;
    case TD_RF::CAP_MODE: td_print_cap_mode(p); break;
    case TD_RF::MEDIA: td_print_media_type(p); break;
    case TD_RF::DRIVE_TYPE: td_print_drive_type(p); break;
    case TD_RF::LOCATION: td_print_location(p); break;
    case TD_RF::CLEAN_CART_CAP: td_print_clean_cart_cap(p); break;
    case TD_RF::LOCK_DURATION: st_print_lock_dur(p); break;
    case TD_RF::LOCK_PENDING: st_print_lock_pend(p); break;
    case TD_RF::CAP_SIZE: td_print("cap size", p, td_resp_width(TD_RF::CAP_SIZE), td_ustoa(td_get_u16(p))); break;
    case TD_RF::VOLUME_COUNT: td_print("volume count", p, td_resp_width(TD_RF::VOLUME_COUNT),
                                       td_utoa(td_get_u32(p))); break;
    // The name may fill its field without a terminator. td_text ends it at the field width, so the
    // text cannot run into the next field.
    case TD_RF::MEDIA_TYPE_NAME: td_print("media_type_name", p, MEDIA_TYPE_NAME_LEN, td_text(p,
                                          MEDIA_TYPE_NAME_LEN)); break;
    case TD_RF::DRIVE_TYPE_NAME: td_print("drive_type_name", p, DRIVE_TYPE_NAME_LEN, td_text(p,
                                          DRIVE_TYPE_NAME_LEN)); break;
    case TD_RF::REQ_SUMMARY: st_decode_req_sum(p); break;
    case TD_RF::LOCATION_ID: st_print_location_id(p); break;
  }
}

void st_print_record(const uint8_t* base, const TD_RESP_RECORD& record) {
  for (const TD_RESP_FIELD& field : record.fields) st_print_field(base, field);
}

// Prints up to `count` elements of `record`, the first at `first` bytes from
// `base`; stops at the first element that does not fit in the buffer.
void st_print_elements(const uint8_t* base, std::size_t first, const TD_RESP_RECORD& record, uint32_t count) {
  // Bytes from base to the end of the packet buffer, or 0 when base lies outside it.
  const std::size_t room = td_room(base);
  const std::size_t extent = st_extent(record);
  for (uint32_t i = 0; i < count; ++i) {
    // The step is the full record size, padding included, while the test below uses only the
    // extent.
    const std::size_t offset = first + static_cast<std::size_t>(i) * record.size;
    // With room 100, first 12, size 20 and extent 18, element 3 ends at 72 + 18 = 90 and is
    // printed; element 4 would end at 110 and stops the loop. A count larger than the packet is
    // cut off the same way. Lists nested in an element are tested again from their own base.
    if (offset + extent > room) break;
    st_print_record(base + offset, record);
  }
}

// A list has either one fixed element record or a choice by the type field found in the packet.
// The result is null when that type has no entry.
const TD_RESP_RECORD* st_element_record(const uint8_t* base, const TD_RESP_LIST& list) {
  if (list.element != nullptr) return list.element;
  const int32_t type = st_get_i32(base + list.type_offset);
  for (const TD_RESP_TYPED& entry : list.by_type) {
    if (entry.type == type) return entry.record;
  }
  return nullptr;
}

void st_print_list(const uint8_t* base, const TD_RESP_LIST& list, uint16_t count) {
  // With IF_COUNT a zero count prints nothing further. For other lists a zero count goes on, so an
  // unknown type can still produce its line.
  if (list.heading == TD_HEADING::IF_COUNT) {
    if (count == 0) return;
    td_out(TD_VARIABLE_HEADING);
  }
  const TD_RESP_RECORD* record = st_element_record(base, list);
  if (record == nullptr) {
    // Without a record the element size is unknown, so the list is given up; the table says
    // whether that is reported or passed over in silence.
    if (list.unknown == TD_UNKNOWN_TYPE::INVALID_LINE) td_out(st_invalid_type_line);
    return;
  }
  st_print_elements(base, list.first, *record, count);
}

// Prints only the fixed heading; the variable heading comes from the list code.
void st_print_body(const uint8_t* body, const TD_RESP_BODY& layout) {
  if (layout.fixed_heading) td_out(TD_FIXED_HEADING);
  st_print_record(body, layout.record);
}

// Bodies that are always read behind the extended message header.
const uint8_t* st_extended_body() { return td_msg_start() + TD_BODY_OFFSET; }

// The version 4 query list: the variable heading for every TYPE, then the
// entries of that TYPE, behind a count or (server, media information) alone.
void st_decode_response_list(const uint8_t* body) {
  // Printed before the type is looked up, so it also appears for a type that has no entry in the
  // table.
  td_out(TD_VARIABLE_HEADING);
  const int32_t type = st_get_i32(body + offsetof(QUERY_RESPONSE_BODY, type));
  for (const TD_RESP_V4_QUERY& entry : td_query_v4_lists) {
    if (entry.type != type) continue;
    if (entry.counted) {
      // The count sits at the list offset and the entries start at their own offset further on, so
      // the two addresses come from different constants.
      const uint8_t* count = body + TD_V4_QUERY_LIST_OFFSET;
      td_print_count(count);
      st_print_elements(body, offsetof(QUERY_RESPONSE_BODY, data.list.entries), *entry.record, td_get_u16(count));
    } else {
      // Without a count, a single record starts where the count would stand. Passing 1 as the
      // count keeps the check against the end of the buffer.
      st_print_elements(body, TD_V4_QUERY_LIST_OFFSET, *entry.record, 1);
    }
    return;
  }
}

}  // namespace

void td_audit_resp(int32_t version) {
  // An intermediate audit response reports the volumes moved so far, in the
  // form of an eject or enter response.
  if ((td_mopts & INTERMEDIATE) != 0) {
    // The option is tested before any audit layout is chosen, because the body then has the eject
    // or enter form for every version.
    td_eject_enter(version);
    return;
  }
  st_print_body(td_body(version), version < 2 ? td_audit_v0_body : td_audit_body);
}

void td_cancel_resp(int32_t version) { st_print_body(td_body(version), td_cancel_body); }

// Dismount responses have the layout of mount responses, so a change to td_mount_body alters both
// reports.
void td_dismount_resp(int32_t version) { st_print_body(td_body(version), td_mount_body); }

// Called for eject and enter responses and for intermediate audits. Versions 0 and 1 share the
// older layout.
void td_eject_enter(int32_t version) {
  st_print_body(td_body(version), version < 2 ? td_eject_enter_v0_body : td_eject_enter_body);
}

void td_mount_resp(int32_t version) { st_print_body(td_body(version), td_mount_body); }

void td_query_resp(int32_t version) {
  const uint8_t* body = td_body(version);
  switch (version) {
    case 0:
      st_print_body(body, td_query_v0_body);
      break;
    case 1:
      st_print_body(body, td_query_v1_body);
      break;
    case 2:
    case 3:
      st_print_body(body, td_query_v2_body);
      break;
    // Takes version 4, since td_decode_resp turns away 5 and above. The fixed part must be printed
    // first, as the list step prints only the variable portion.
    default:
      st_print_body(body, td_query_v4_body);
      st_decode_response_list(body);
      break;
  }
}

void td_vary_resp(int32_t version) {
  st_print_body(td_body(version), version > 1 ? td_vary_body : td_vary_v0_body);
}

// This and the functions below that use st_extended_body ignore the version, because these bodies
// have a single layout behind the extended header.
void td_set_scratch_resp(int32_t) { st_print_body(st_extended_body(), td_set_scratch_body); }

void td_define_pool_resp(int32_t) { st_print_body(st_extended_body(), td_define_pool_body); }

void td_delete_pool_resp(int32_t) { st_print_body(st_extended_body(), td_delete_pool_body); }

void td_set_clean_resp(int32_t) { st_print_body(st_extended_body(), td_set_clean_body); }

void td_mount_scratch_resp(int32_t) { st_print_body(st_extended_body(), td_mount_scratch_body); }

void td_lock_resp(int32_t) { st_print_body(st_extended_body(), td_lock_body); }

void td_query_lock_resp(int32_t) { st_print_body(st_extended_body(), td_query_lock_body); }

// Only version 1 has a layout of its own here, unlike the other commands that split at version 2.
void td_set_cap_resp(int32_t version) {
  st_print_body(td_body(version), version == 1 ? td_set_cap_v1_body : td_set_cap_body);
}

int td_decode_resp(int32_t version, COMMAND command) {
  // Tested before anything is printed about the packet. An unknown command, by contrast, still
  // gets its version line and returns 0.
  if (version >= 5) {
    td_invalid_version(version);
    return 1;
  }
  td_version_line(version, command, "Response");
  switch (static_cast<int32_t>(command)) {
    case COMMAND_AUDIT: td_audit_resp(version); break;
    case COMMAND_CANCEL: td_cancel_resp(version); break;
    case COMMAND_DISMOUNT: td_dismount_resp(version); break;
    case COMMAND_EJECT:
    case COMMAND_ENTER: td_eject_enter(version); break;
    case COMMAND_IDLE: td_idle_command(version); break;
    case COMMAND_MOUNT: td_mount_resp(version); break;
    case COMMAND_QUERY: td_query_resp(version); break;
    case COMMAND_START: td_start_command(version); break;
    case COMMAND_VARY: td_vary_resp(version); break;
    case COMMAND_SET_SCRATCH: td_set_scratch_resp(version); break;
    case COMMAND_DEFINE_POOL: td_define_pool_resp(version); break;
    case COMMAND_DELETE_POOL: td_delete_pool_resp(version); break;
    case COMMAND_SET_CLEAN: td_set_clean_resp(version); break;
    case COMMAND_MOUNT_SCRATCH: td_mount_scratch_resp(version); break;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    // Query lock is not in this group: its response has its own layout, although its request
    // shares one with the other lock commands.
    case COMMAND_CLEAR_LOCK: td_lock_resp(version); break;
    case COMMAND_QUERY_LOCK: td_query_lock_resp(version); break;
    case COMMAND_SET_CAP: td_set_cap_resp(version); break;
    default: td_invalid_command(version); break;
  }
  return 0;
}
