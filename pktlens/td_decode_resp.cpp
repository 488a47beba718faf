// Response bodies of the trace decoder.
//
// The layouts are data (td_resp_tables.cpp); this file walks them. A count
// taken from a packet is followed only as far as the packet buffer reaches:
// a list ends at the first element whose fields do not all lie inside
// td_msg_buf.
#include "td_decode_resp.h"

#include <cstring>

#include "cl_names.h"
#include "message_header.h"
#include "td_decode.h"
#include "td_out.h"
#include "td_print.h"
#include "td_resp.h"
#include "td_resp_tables.h"

#include "acs_query.h"
#include "record_catalogue_responses.h"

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

// Whether the report shows a leaf of this kind. Plain values (the maximum
// cleaning usage of a media type, header fields) are not printed.
bool st_printed(rc::Kind kind) {
  switch (kind) {
    case rc::Kind::U8:
    case rc::Kind::I8:
    case rc::Kind::U16:
    case rc::Kind::I16:
    case rc::Kind::U32:
    case rc::Kind::I32:
    case rc::Kind::TEXT:
    case rc::Kind::PASSWORD:
    case rc::Kind::NET_ADDR:
    case rc::Kind::IPV4:
    case rc::Kind::TYPED_ID:
    case rc::Kind::REQ_COUNTS:
    case rc::Kind::CSI_SYNTAX:
    case rc::Kind::CSI_PROTOCOL:
    case rc::Kind::CSI_CONNECT:
    case rc::Kind::MESSAGE_OPTIONS:
    case rc::Kind::EXTENDED_OPTIONS: return false;
    default: return true;
  }
}

// Bytes from the start of a record to the end of the last field it prints
// (lists not counted).
std::size_t st_extent(const rc::Record& record) {
  std::size_t extent = 0;
  for (const rc::Field& field : record.fields) {
    const bool shown = (field.item == rc::Item::LEAF && st_printed(field.kind)) || field.item == rc::Item::RECORD;
    if (shown && field.offset + field.width > extent) extent = field.offset + field.width;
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
  switch (st_get_i32(p - sizeof(LOCATION))) {
    case LOCATION_CELL: td_print_cellid(p); break;
    case LOCATION_DRIVE: td_print_driveid(p); break;
    default: td_out_literal("Invalid location type\n"); break;
  }
}

void st_print_leaf(const uint8_t* p, rc::Kind kind) {
  using K = rc::Kind;
  switch (kind) {
    case K::STATUS: td_print_status(p); break;
    case K::TYPE: td_print_type(p); break;
    case K::STATE: td_print_state(p); break;
    case K::COUNT: td_print_count(p); break;
    case K::COMMAND: td_print_command(p); break;
    case K::VOLID: td_print_volid(p); break;
    case K::VOLRANGE: td_print_volrange(p); break;
    case K::DRIVEID: td_print_driveid(p); break;
    case K::MSGID: td_print_msgid(p); break;
    case K::ACSID: td_print_acs(p); break;
    case K::LSMID: td_print_lsmid(p); break;
    case K::V0CAPID: td_print_v0_capid(p); break;
    case K::CAPID: td_print_capid(p); break;
    case K::CELLID: td_print_cellid(p); break;
    case K::PORTID: td_print_portid(p); break;
    case K::POOLID: td_print_poolid(p); break;
    case K::PANELID: td_print_panelid(p); break;
    case K::SUBPANELID: td_print_subpanelid(p); break;
    case K::LOCKID: td_print_lockid(p); break;
    case K::USERID: td_print_userid(p); break;
    case K::FREECELLS: td_print_freecells(p); break;
    case K::LOW_WATER_MARK: td_print_low_water_mark(p); break;
    case K::HIGH_WATER_MARK: td_print_high_water_mark(p); break;
    case K::POOL_ATTR: td_print_pool_attr(p); break;
    case K::MAX_USE: td_print_max_use(p); break;
    case K::CUR_USE: td_print_cur_use(p); break;
    case K::PRIORITY: td_print_cap_priority(p); break;
    case K::CAP_MODE: td_print_cap_mode(p); break;
    case K::MEDIA: td_print_media_type(p); break;
    case K::DRIVE_TYPE: td_print_drive_type(p); break;
    case K::LOCATION: td_print_location(p); break;
    case K::CLEAN_CART_CAP: td_print_clean_cart_cap(p); break;
    case K::LOCK_DURATION: td_print_lock_dur(p); break;
    case K::LOCK_PENDING: td_print_lock_pend(p); break;
    case K::CAP_SIZE: td_print("cap size", p, rc::kind_width(K::CAP_SIZE), td_ustoa(td_get_u16(p))); break;
    case K::VOLUME_COUNT: td_print("volume count", p, rc::kind_width(K::VOLUME_COUNT), td_utoa(td_get_u32(p))); break;
    case K::MEDIA_TYPE_NAME:
      td_print("media_type_name", p, MEDIA_TYPE_NAME_LEN, td_text(p, MEDIA_TYPE_NAME_LEN));
      break;
    case K::DRIVE_TYPE_NAME:
      td_print("drive_type_name", p, DRIVE_TYPE_NAME_LEN, td_text(p, DRIVE_TYPE_NAME_LEN));
      break;
    case K::LOCATION_ID: st_print_location_id(p); break;
    default: break;  // not shown (st_printed)
  }
}

// The field of `record` named `name`; the catalogue names every count and
// TYPE a list refers to.
const rc::Field* st_find(std::span<const rc::Field> fields, const char* name) {
  for (const rc::Field& field : fields)
    if (std::strcmp(field.name, name) == 0) return &field;
  return nullptr;
}
const rc::Field* st_sibling(const rc::Record& record, const char* name) { return st_find(record.fields, name); }

void st_print_fields(const uint8_t* base, const rc::Record& record, const TD_RESP_BODY& body, bool in_body);

// A nested record: the status record and the requests summary in their own
// form, any other field by field.
void st_print_nested(const uint8_t* p, const rc::Record& record, const TD_RESP_BODY& body) {
  if (&record == &rc::response_status) {
    td_decode_resp_status(p);
  } else if (&record == &rc::req_summary) {
    st_decode_req_sum(p);
  } else {
    st_print_fields(p, record, body, false);
  }
}

// Prints up to `count` elements of `record`, the first at `first` bytes from
// `base`; stops at the first element that does not fit in the buffer.
void st_print_elements(const uint8_t* base, std::size_t first, const rc::Record& record, uint32_t count,
                       const TD_RESP_BODY& body) {
  const std::size_t room = td_room(base);
  const std::size_t extent = st_extent(record);
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t offset = first + static_cast<std::size_t>(i) * record.size;
    if (offset + extent > room) break;
    st_print_fields(base + offset, record, body, false);
  }
}

// The same for a list of leaves of `width` bytes each.
void st_print_leaves(const uint8_t* base, const rc::Field& list, uint32_t count) {
  const std::size_t room = td_room(base);
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t offset = list.offset + static_cast<std::size_t>(i) * list.width;
    if (offset + list.width > room) break;
    st_print_leaf(base + offset, list.kind);
  }
}

const rc::Record* st_typed_record(std::span<const rc::Typed> by_type, int32_t type) {
  for (const rc::Typed& entry : by_type)
    if (entry.type == type) return entry.record;
  return nullptr;
}

// A list of a body shows the variable heading first, and nothing for a
// count of 0; a list inside an element has no heading.
void st_print_list(const uint8_t* base, const rc::Record& record, const rc::Field& list, const TD_RESP_BODY& body,
                   bool in_body) {
  const rc::Field* counter = st_sibling(record, list.count);
  const uint16_t count = counter != nullptr ? td_get_u16(base + counter->offset) : list.room;
  if (in_body) {
    if (count == 0) return;
    td_out(TD_VARIABLE_HEADING);
  }
  if (list.record == nullptr && list.by_type.empty()) {
    st_print_leaves(base, list, count);
    return;
  }
  const rc::Record* element = list.record;
  if (element == nullptr) {
    const rc::Field* on = st_sibling(record, list.on);
    if (on != nullptr) element = st_typed_record(list.by_type, st_get_i32(base + on->offset));
  }
  if (element == nullptr) {
    if (body.unknown == TD_UNKNOWN_TYPE::INVALID_LINE) td_out(st_invalid_type_line);
    return;
  }
  st_print_elements(base, list.offset, *element, count, body);
}

// The fields of a record in order. A choice by a field's value is not
// followed here: only the version 4 query body has one (td_query_resp).
void st_print_fields(const uint8_t* base, const rc::Record& record, const TD_RESP_BODY& body, bool in_body) {
  for (const rc::Field& field : record.fields) {
    switch (field.item) {
      case rc::Item::LEAF: st_print_leaf(base + field.offset, field.kind); break;
      case rc::Item::RECORD: st_print_nested(base + field.offset, *field.record, body); break;
      case rc::Item::LIST: st_print_list(base, record, field, body, in_body); break;
      case rc::Item::SELECT: break;
    }
  }
}

void st_print_body(const uint8_t* body, const TD_RESP_BODY& layout) {
  if (layout.fixed_heading) td_out(TD_FIXED_HEADING);
  st_print_fields(body, *layout.record, layout, true);
}

// Bodies that are always read behind the extended message header.
const uint8_t* st_extended_body() { return td_msg_start() + TD_BODY_OFFSET; }

// The version 4 query list: the variable heading for every TYPE, then the
// data of that TYPE: the server status or the media information block
// alone, or a count and the entries; a TYPE without entries shows nothing.
void st_decode_response_list(const uint8_t* body) {
  td_out(TD_VARIABLE_HEADING);
  const rc::Record& record = *td_query_v4_body.record;
  const int32_t type = st_get_i32(body + st_sibling(record, "type")->offset);
  const rc::Select* data = nullptr;
  for (const rc::Field& field : record.fields)
    if (field.item == rc::Item::SELECT) data = field.select;
  if (data == nullptr) return;  // the catalogue gives the query body its select
  for (const rc::Variant& alone : data->variants) {
    if (alone.value != type) continue;
    for (const rc::Field& field : alone.fields)
      st_print_elements(body, field.offset, *field.record, 1, td_query_v4_body);
    return;
  }
  const rc::Field* count = st_find(data->otherwise, "count");
  const rc::Field* list = st_find(data->otherwise, "entries");
  const rc::Record* element = st_typed_record(list->by_type, type);
  if (element == nullptr) return;
  td_print_count(body + count->offset);
  st_print_elements(body, list->offset, *element, td_get_u16(body + count->offset), td_query_v4_body);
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
    case 0: st_print_body(body, td_query_v0_body); break;
    case 1: st_print_body(body, td_query_v1_body); break;
    case 2:
    case 3: st_print_body(body, td_query_v2_body); break;
    default:
      st_print_body(body, td_query_v4_body);
      st_decode_response_list(body);
      break;
  }
}

void td_vary_resp(int32_t version) { st_print_body(td_body(version), version > 1 ? td_vary_body : td_vary_v0_body); }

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
