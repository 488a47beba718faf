#include "protocol/convert.h"

#include <algorithm>
#include <cstring>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "acs_responses.h"
#include "acs_responses_v2v3.h"
#include "be.h"
#include "byte_view.h"
#include "message_header.h"

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
constexpr std::size_t VERSION_AT = offsetof(MESSAGE_HEADER, version);
constexpr std::size_t COMMAND_AT = offsetof(MESSAGE_HEADER, command);
constexpr std::size_t OPTIONS_AT = offsetof(MESSAGE_HEADER, message_options);
constexpr std::size_t EXTENDED_AT = offsetof(MESSAGE_HEADER, extended_options);
constexpr std::size_t MAX_BODY = MAX_MESSAGE_SIZE - IPC_HEADER_SIZE - HEADER;  // 3872

// Short names of the records whose offsets the converters use.
using VSE = VOLUME_STATUS_ELEMENT;
using ISE = IDENTIFIER_STATUS_ELEMENT;
using SSE = SUBPANEL_STATUS_ELEMENT;
using QRB = QUERY_RESPONSE_BODY;
using QRB3 = QUERY_RESPONSE_BODY_V3;

// A body within a message: every read outside it yields 0, every write
// outside it is dropped, so no count taken from a packet can lead past the
// bytes that arrived.
using Body = byte_span;

// ---- Identifier codes of version 2 ------------------------------------

// Direction of a code conversion: towards version 2 (wildcards become codes)
// or from it (codes become wildcards).
enum class Codes { to_v2, from_v2 };

int8_t st_map(int8_t value, int8_t wildcard, int8_t code, Codes dir) {
  if (dir == Codes::to_v2) return value == wildcard ? code : value;
  return value == code ? wildcard : value;
}

void st_acs(Body& b, std::size_t at, Codes dir) { b.put8(at, st_map(b.i8(at), -1, V2_ANY_ACS, dir)); }
void st_lsmid(Body& b, std::size_t at, Codes dir) {
  st_acs(b, at + offsetof(LSMID, acs), dir);
  constexpr std::size_t lsm = offsetof(LSMID, lsm);
  b.put8(at + lsm, st_map(b.i8(at + lsm), -1, V2_ANY_LSM, dir));
}
void st_capid(Body& b, std::size_t at, Codes dir) {
  constexpr std::size_t at_cap = offsetof(CAPID, cap);
  int8_t cap = b.i8(at + at_cap);
  if (dir == Codes::to_v2) {
    cap = cap == -1 ? V2_ANY_CAP : cap == -2 ? V2_ALL_CAP : cap;
  } else {
    cap = cap == V2_ANY_CAP ? -1 : cap == V2_ALL_CAP ? -2 : cap;
  }
  b.put8(at + at_cap, cap);
  st_lsmid(b, at + offsetof(CAPID, lsm_id), dir);
}
void st_pool(Body& b, std::size_t at, Codes dir) {
  int32_t pool = b.i32(at);
  if (dir == Codes::to_v2 && pool == -1) b.put32(at, V2_ANY_POOL);
  if (dir == Codes::from_v2 && pool == V2_ANY_POOL) b.put32(at, -1);
}
void st_priority(Body& b, std::size_t at, Codes dir) { b.put8(at, st_map(b.i8(at), SAME_PRIORITY, V2_SAME_PRIORITY, dir)); }

using IdConvert = void (*)(Body&, std::size_t, Codes);

// Applies `convert` to the identifier of each list entry.
void st_list(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t id_at,
             IdConvert convert, Codes dir) {
  std::size_t n = b.count(count_at, MAX_ID_COUNT);
  for (std::size_t i = 0; i < n; ++i) convert(b, first + i * stride + id_at, dir);
}

// The identifier converter for a list of TYPE `type` entries in requests,
// vary bodies and query bodies.
IdConvert st_id_for(int32_t type) {
  switch (type) {
    case TYPE_ACS:
    case TYPE_PORT: return st_acs;  // a PORTID's ACS byte
    case TYPE_CAP: return st_capid;
    case TYPE_DRIVE:
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: return st_lsmid;
    default: return nullptr;
  }
}

// ---- Requests -----------------------------------------------------------

// Where a request body keeps its list: the count, the first entry and the
// width of an entry. `width` 0 means the body has no list.
struct ListLayout {
  STATUS status = STATUS_SUCCESS;  // STATUS_INVALID_TYPE when the TYPE is not one the command takes
  std::size_t count_at = 0;
  std::size_t list_at = 0;
  std::size_t width = 0;
  std::size_t fixed = 0;  // bytes a body needs without its list
};

ListLayout st_list_layout(COMMAND command, uint32_t extended, int32_t type) {
  ListLayout l;
  auto list = [&l](std::size_t count_at, std::size_t list_at, std::size_t width) {
    l.count_at = count_at, l.list_at = list_at, l.width = width, l.fixed = list_at;
  };
  // The query selections stand behind the type.
  constexpr std::size_t select = offsetof(QUERY_REQUEST, select_criteria);
  constexpr std::size_t ids_count = select + offsetof(QUERY_ID_SELECTION, count);
  constexpr std::size_t ids = select + offsetof(QUERY_ID_SELECTION, identifier);
  switch (command) {
    case COMMAND_AUDIT: {
      constexpr std::size_t count = offsetof(AUDIT_REQUEST, count), first = offsetof(AUDIT_REQUEST, identifier);
      switch (type) {
        case TYPE_ACS: list(count, first, sizeof(ACS)); break;
        case TYPE_LSM: list(count, first, sizeof(LSMID)); break;
        case TYPE_PANEL: list(count, first, sizeof(PANELID)); break;
        case TYPE_SUBPANEL: list(count, first, sizeof(SUBPANELID)); break;
        case TYPE_STORAGE_SERVER: l.fixed = first; break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    }
    case COMMAND_CANCEL: l.fixed = offsetof(CANCEL_REQUEST, pad1); break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      if (type == TYPE_DRIVE) {
        list(offsetof(LOCK_REQUEST, count), offsetof(LOCK_REQUEST, identifier), sizeof(DRIVEID));
      } else if (type == TYPE_VOLUME) {
        list(offsetof(LOCK_REQUEST, count), offsetof(LOCK_REQUEST, identifier), sizeof(VOLID));
      } else {
        l.status = STATUS_INVALID_TYPE;
      }
      break;
    case COMMAND_DEFINE_POOL:
      list(offsetof(DEFINE_POOL_REQUEST, count), offsetof(DEFINE_POOL_REQUEST, pool_id), sizeof(POOLID));
      break;
    case COMMAND_DELETE_POOL:
      list(offsetof(DELETE_POOL_REQUEST, count), offsetof(DELETE_POOL_REQUEST, pool_id), sizeof(POOLID));
      break;
    case COMMAND_DISMOUNT: l.fixed = offsetof(DISMOUNT_REQUEST, pad1); break;
    case COMMAND_EJECT:
      static_assert(offsetof(EJECT_REQUEST, count) == offsetof(EXT_EJECT_REQUEST, count) &&
                    offsetof(EJECT_REQUEST, volume_id) == offsetof(EXT_EJECT_REQUEST, volume_range));
      list(offsetof(EJECT_REQUEST, count), offsetof(EJECT_REQUEST, volume_id),
           (extended & RANGE) ? sizeof(VOLRANGE) : sizeof(VOLID));
      break;
    case COMMAND_ENTER:
      if (extended & VIRTUAL) {
        list(offsetof(VENTER_REQUEST, count), offsetof(VENTER_REQUEST, volume_id), sizeof(VOLID));
      } else {
        l.fixed = offsetof(ENTER_REQUEST, pad1);
      }
      break;
    case COMMAND_IDLE:
    case COMMAND_START: break;
    case COMMAND_MOUNT: list(offsetof(MOUNT_REQUEST, count), offsetof(MOUNT_REQUEST, drive_id), sizeof(DRIVEID)); break;
    case COMMAND_MOUNT_SCRATCH:
      list(offsetof(MOUNT_SCRATCH_REQUEST, count), offsetof(MOUNT_SCRATCH_REQUEST, drive_id), sizeof(DRIVEID));
      break;
    case COMMAND_QUERY:
      switch (type) {
        case TYPE_ACS: list(ids_count, ids, sizeof(ACS)); break;
        case TYPE_CAP: list(ids_count, ids, sizeof(CAPID)); break;
        case TYPE_DRIVE: list(ids_count, ids, sizeof(DRIVEID)); break;
        case TYPE_LSM: list(ids_count, ids, sizeof(LSMID)); break;
        case TYPE_PORT: list(ids_count, ids, sizeof(PORTID)); break;
        case TYPE_KOSAN_REQUEST: list(ids_count, ids, sizeof(MESSAGE_ID)); break;
        case TYPE_MOUNT:
        case TYPE_VOLUME:
        case TYPE_CLEAN: list(ids_count, ids, sizeof(VOLID)); break;
        case TYPE_POOL:
        case TYPE_SCRATCH:
          list(select + offsetof(QUERY_POOL_SELECTION, count), select + offsetof(QUERY_POOL_SELECTION, pool_id),
               sizeof(POOLID));
          break;
        case TYPE_MOUNT_SCRATCH:
          list(select + offsetof(QUERY_MOUNT_SCRATCH_SELECTION, count),
               select + offsetof(QUERY_MOUNT_SCRATCH_SELECTION, pool_id), sizeof(POOLID));
          break;
        case TYPE_STORAGE_SERVER:
        case TYPE_MIXED_MEDIA_INFO: l.fixed = select; break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    case COMMAND_SET_CAP: list(offsetof(SET_CAP_REQUEST, count), offsetof(SET_CAP_REQUEST, cap_id), sizeof(CAPID)); break;
    case COMMAND_SET_CLEAN:
      list(offsetof(SET_CLEAN_REQUEST, count), offsetof(SET_CLEAN_REQUEST, vol_range), sizeof(VOLRANGE));
      break;
    case COMMAND_SET_SCRATCH:
      list(offsetof(SET_SCRATCH_REQUEST, count), offsetof(SET_SCRATCH_REQUEST, vol_range), sizeof(VOLRANGE));
      break;
    case COMMAND_VARY: {
      constexpr std::size_t count = offsetof(VARY_REQUEST, count), first = offsetof(VARY_REQUEST, identifier);
      switch (type) {
        case TYPE_ACS: list(count, first, sizeof(ACS)); break;
        case TYPE_CAP: list(count, first, sizeof(CAPID)); break;
        case TYPE_DRIVE: list(count, first, sizeof(DRIVEID)); break;
        case TYPE_LSM: list(count, first, sizeof(LSMID)); break;
        case TYPE_PORT: list(count, first, sizeof(PORTID)); break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    }
    default: l.status = STATUS_INVALID_COMMAND;
  }
  return l;
}

// The TYPE a request body carries, at the offset of its command (version 3
// and 4 layouts agree on it).
static_assert(offsetof(QUERY_REQUEST, type) == offsetof(V3_QUERY_REQUEST, type));
int32_t st_request_type(COMMAND command, const Body& b) {
  switch (command) {
    case COMMAND_AUDIT: return b.i32(offsetof(AUDIT_REQUEST, type));
    case COMMAND_VARY: return b.i32(offsetof(VARY_REQUEST, type));
    case COMMAND_QUERY: return b.i32(offsetof(QUERY_REQUEST, type));
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK: return b.i32(offsetof(LOCK_REQUEST, type));
    default: return 0;
  }
}

// Version 2 codes back to wildcards, on the version 3 layout: the mirror of
// the client's version 3 to 2 step.
STATUS st_request_from_v2(COMMAND command, Body& b) {
  constexpr Codes d = Codes::from_v2;
  switch (command) {
    case COMMAND_AUDIT: {
      st_capid(b, offsetof(AUDIT_REQUEST, cap_id), d);
      int32_t type = b.i32(offsetof(AUDIT_REQUEST, type));
      if (type == TYPE_STORAGE_SERVER) break;
      ListLayout l = st_list_layout(command, 0, type);
      if (l.status != STATUS_SUCCESS) return l.status;
      st_list(b, l.count_at, l.list_at, l.width, 0, type == TYPE_ACS ? st_acs : st_lsmid, d);
      break;
    }
    case COMMAND_DISMOUNT: st_lsmid(b, offsetof(DISMOUNT_REQUEST, drive_id), d); break;
    case COMMAND_EJECT: st_capid(b, offsetof(EJECT_REQUEST, cap_id), d); break;
    case COMMAND_ENTER: st_capid(b, offsetof(ENTER_REQUEST, cap_id), d); break;
    case COMMAND_MOUNT:
      st_list(b, offsetof(MOUNT_REQUEST, count), offsetof(MOUNT_REQUEST, drive_id), sizeof(DRIVEID), 0, st_lsmid, d);
      break;
    case COMMAND_QUERY: {
      // The version 3 layout: count and list right behind the type.
      constexpr std::size_t count = offsetof(V3_QUERY_REQUEST, count);
      constexpr std::size_t first = offsetof(V3_QUERY_REQUEST, identifier);
      int32_t type = b.i32(offsetof(V3_QUERY_REQUEST, type));
      switch (type) {
        case TYPE_ACS: st_list(b, count, first, sizeof(ACS), 0, st_acs, d); break;
        case TYPE_CAP: st_list(b, count, first, sizeof(CAPID), 0, st_capid, d); break;
        case TYPE_DRIVE: st_list(b, count, first, sizeof(DRIVEID), 0, st_lsmid, d); break;
        case TYPE_LSM: st_list(b, count, first, sizeof(LSMID), 0, st_lsmid, d); break;
        case TYPE_PORT: st_list(b, count, first, sizeof(PORTID), 0, st_acs, d); break;
        case TYPE_POOL:
        case TYPE_SCRATCH:
        case TYPE_MOUNT_SCRATCH: st_list(b, count, first, sizeof(POOLID), 0, st_pool, d); break;
        case TYPE_MOUNT:
        case TYPE_VOLUME:
        case TYPE_CLEAN:
        case TYPE_KOSAN_REQUEST:
        case TYPE_STORAGE_SERVER:
        case TYPE_MIXED_MEDIA_INFO: break;
        default: return STATUS_INVALID_TYPE;
      }
      break;
    }
    case COMMAND_VARY: {
      int32_t type = b.i32(offsetof(VARY_REQUEST, type));
      ListLayout l = st_list_layout(command, 0, type);
      if (l.status != STATUS_SUCCESS) return l.status;
      st_list(b, l.count_at, l.list_at, l.width, 0, st_id_for(type), d);
      break;
    }
    case COMMAND_SET_SCRATCH: st_pool(b, offsetof(SET_SCRATCH_REQUEST, pool_id), d); break;
    case COMMAND_DEFINE_POOL:
    case COMMAND_DELETE_POOL: {
      ListLayout l = st_list_layout(command, 0, 0);
      st_list(b, l.count_at, l.list_at, l.width, 0, st_pool, d);
      break;
    }
    case COMMAND_MOUNT_SCRATCH:
      st_pool(b, offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id), d);
      st_list(b, offsetof(V3_MOUNT_SCRATCH_REQUEST, count), offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id),
              sizeof(DRIVEID), 0, st_lsmid, d);
      break;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      if (b.i32(offsetof(LOCK_REQUEST, type)) == TYPE_DRIVE)
        st_list(b, offsetof(LOCK_REQUEST, count), offsetof(LOCK_REQUEST, identifier), sizeof(DRIVEID), 0, st_lsmid, d);
      break;
    case COMMAND_SET_CAP:
      st_priority(b, offsetof(SET_CAP_REQUEST, cap_priority), d);
      st_list(b, offsetof(SET_CAP_REQUEST, count), offsetof(SET_CAP_REQUEST, cap_id), sizeof(CAPID), 0, st_capid, d);
      break;
    default: break;
  }
  return STATUS_SUCCESS;
}

// The version 3 layouts of QUERY and MOUNT_SCRATCH to their version 4 ones;
// `out` is already zero at the full version 4 size.
STATUS st_request_v3_v4(COMMAND command, const Body& in, Body& out) {
  if (command == COMMAND_MOUNT_SCRATCH) {
    using V3 = V3_MOUNT_SCRATCH_REQUEST;
    using V4 = MOUNT_SCRATCH_REQUEST;
    out.copy_from(offsetof(V4, pool_id), in, offsetof(V3, pool_id), sizeof(POOL));
    out.put8(offsetof(V4, media_type), ANY_MEDIA_TYPE);  // version 3 names no media type
    out.put16(offsetof(V4, count), in.u16(offsetof(V3, count)));
    std::size_t n = in.count(offsetof(V3, count), MAX_ID_COUNT);
    for (std::size_t i = 0; i < n; ++i)
      out.copy_from(offsetof(V4, drive_id) + sizeof(DRIVEID) * i, in, offsetof(V3, drive_id) + sizeof(DRIVEID) * i,
                    sizeof(DRIVEID));
    return STATUS_SUCCESS;
  }
  if (command != COMMAND_QUERY) {
    out.copy_from(0, in, 0, std::min(in.size(), out.size()));
    return STATUS_SUCCESS;
  }
  int32_t type = in.i32(offsetof(V3_QUERY_REQUEST, type));
  out.put32(offsetof(QUERY_REQUEST, type), type);
  ListLayout l = st_list_layout(COMMAND_QUERY, 0, type);
  if (l.status != STATUS_SUCCESS) return l.status;
  if (l.width == 0) return STATUS_SUCCESS;  // server and media queries carry only the type
  out.put16(l.count_at, in.u16(offsetof(V3_QUERY_REQUEST, count)));
  if (type == TYPE_MOUNT_SCRATCH)
    out.put8(offsetof(QUERY_REQUEST, select_criteria) + offsetof(QUERY_MOUNT_SCRATCH_SELECTION, media_type),
             ANY_MEDIA_TYPE);
  std::size_t n = in.count(offsetof(V3_QUERY_REQUEST, count), MAX_ID_COUNT);
  for (std::size_t i = 0; i < n; ++i)
    out.copy_from(l.list_at + l.width * i, in, offsetof(V3_QUERY_REQUEST, identifier) + l.width * i, l.width);
  return STATUS_SUCCESS;
}

// ---- Responses ------------------------------------------------------------

// RESPONSE_STATUS identifier towards version 2, by the record's own TYPE.
void st_response_status(Body& b, std::size_t at, Codes dir) {
  const std::size_t id = at + offsetof(RESPONSE_STATUS, identifier);
  switch (b.i32(at + offsetof(RESPONSE_STATUS, type))) {
    case TYPE_ACS: st_acs(b, id, dir); break;
    case TYPE_CAP: st_capid(b, id, dir); break;
    case TYPE_DRIVE:
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: st_lsmid(b, id, dir); break;
    case TYPE_POOL: st_pool(b, id, dir); break;
    default: break;
  }
}

// The identifier lists of the response bodies: identifier status elements
// (identifier and status converted), volume status elements (status only).
void st_id_status_list(Body& b, std::size_t count_at, std::size_t first, IdConvert convert) {
  st_list(b, count_at, first, sizeof(ISE), offsetof(ISE, id), convert, Codes::to_v2);
}

void st_status_list(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t status_at) {
  st_list(b, count_at, first, stride, status_at, st_response_status, Codes::to_v2);
}

// A list of identifier status elements: each identifier, then each status.
void st_id_statuses(Body& b, std::size_t count_at, std::size_t first, IdConvert convert) {
  st_id_status_list(b, count_at, first, convert);
  st_status_list(b, count_at, first, sizeof(ISE), offsetof(ISE, id_status));
}

// A list of volume status elements: the statuses.
void st_volume_statuses(Body& b, std::size_t count_at, std::size_t first) {
  st_status_list(b, count_at, first, sizeof(VSE), offsetof(VSE, vol_status));
}

// Wildcards to version 2 codes: the mirror of the client's version 2 to 3
// step.
void st_response_to_v2(COMMAND command, bool intermediate, Body& b) {
  constexpr Codes d = Codes::to_v2;
  switch (command) {
    case COMMAND_AUDIT: {
      static_assert(offsetof(AUDIT_RESPONSE_BODY, cap_id) == offsetof(AUDIT_INT_RESPONSE_BODY, cap_id));
      st_capid(b, offsetof(AUDIT_RESPONSE_BODY, cap_id), d);
      if (intermediate) {
        st_volume_statuses(b, offsetof(AUDIT_INT_RESPONSE_BODY, count), offsetof(AUDIT_INT_RESPONSE_BODY, volume_status));
        break;
      }
      constexpr std::size_t count = offsetof(AUDIT_RESPONSE_BODY, count), first = offsetof(AUDIT_RESPONSE_BODY, list);
      switch (b.i32(offsetof(AUDIT_RESPONSE_BODY, type))) {
        case TYPE_ACS: st_id_statuses(b, count, first, st_acs); break;
        case TYPE_LSM:
        case TYPE_PANEL: st_id_statuses(b, count, first, st_lsmid); break;
        case TYPE_SUBPANEL:
          st_list(b, count, first, sizeof(SSE), offsetof(SSE, subpanel_id), st_lsmid, d);
          st_status_list(b, count, first, sizeof(SSE), offsetof(SSE, subpanel_status));
          break;
        default: break;
      }
      break;
    }
    case COMMAND_DISMOUNT: st_lsmid(b, offsetof(DISMOUNT_RESPONSE_BODY, drive_id), d); break;
    case COMMAND_MOUNT: st_lsmid(b, offsetof(MOUNT_RESPONSE_BODY, drive_id), d); break;
    case COMMAND_EJECT:
    case COMMAND_ENTER:
      st_capid(b, offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), d);
      st_volume_statuses(b, offsetof(EJECT_ENTER_RESPONSE_BODY, count), offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_MOUNT_SCRATCH:
      st_pool(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id), d);
      st_lsmid(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id), d);
      break;
    case COMMAND_VARY: {
      int32_t type = b.i32(offsetof(VARY_RESPONSE_BODY, type));
      if (type == TYPE_ACS || type == TYPE_CAP || type == TYPE_DRIVE || type == TYPE_LSM || type == TYPE_PORT)
        st_id_statuses(b, offsetof(VARY_RESPONSE_BODY, count), offsetof(VARY_RESPONSE_BODY, id_status), st_id_for(type));
      break;
    }
    case COMMAND_SET_SCRATCH:
      st_pool(b, offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), d);
      st_volume_statuses(b, offsetof(SET_SCRATCH_RESPONSE_BODY, count), offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_DEFINE_POOL:
      st_id_statuses(b, offsetof(DEFINE_POOL_RESPONSE_BODY, count), offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status),
                     st_pool);
      break;
    case COMMAND_DELETE_POOL:
      st_id_statuses(b, offsetof(DELETE_POOL_RESPONSE_BODY, count), offsetof(DELETE_POOL_RESPONSE_BODY, pool_status),
                     st_pool);
      break;
    case COMMAND_SET_CLEAN:
      st_volume_statuses(b, offsetof(SET_CLEAN_RESPONSE_BODY, count), offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
      break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: {
      constexpr std::size_t count = offsetof(LOCK_RESPONSE_BODY, count), first = offsetof(LOCK_RESPONSE_BODY, list);
      int32_t type = b.i32(offsetof(LOCK_RESPONSE_BODY, type));
      if (type == TYPE_DRIVE) {
        st_id_statuses(b, count, first, st_lsmid);
      } else if (type == TYPE_VOLUME) {
        st_volume_statuses(b, count, first);
      }
      break;
    }
    case COMMAND_QUERY_LOCK:
      if (b.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type)) == TYPE_DRIVE)
        st_list(b, offsetof(QUERY_LOCK_RESPONSE_BODY, count), offsetof(QUERY_LOCK_RESPONSE_BODY, list),
                sizeof(DRV_LOCK_INFO), offsetof(DRV_LOCK_INFO, drive_id), st_lsmid, d);
      break;
    case COMMAND_SET_CAP:
      st_priority(b, offsetof(SET_CAP_RESPONSE_BODY, cap_priority), d);
      st_id_statuses(b, offsetof(SET_CAP_RESPONSE_BODY, count), offsetof(SET_CAP_RESPONSE_BODY, cap_status), st_capid);
      break;
    case COMMAND_QUERY: {
      // The version 3 layout, which the version 4 body was lowered to first.
      constexpr std::size_t count = offsetof(QRB3, count), first = offsetof(QRB3, entries);
      switch (b.i32(offsetof(QRB3, type))) {
        case TYPE_ACS: st_list(b, count, first, sizeof(QU_ACS_STATUS), offsetof(QU_ACS_STATUS, acs_id), st_acs, d); break;
        case TYPE_LSM: st_list(b, count, first, sizeof(QU_LSM_STATUS), offsetof(QU_LSM_STATUS, lsm_id), st_lsmid, d); break;
        case TYPE_CAP: st_list(b, count, first, sizeof(QU_CAP_STATUS), offsetof(QU_CAP_STATUS, cap_id), st_capid, d); break;
        case TYPE_DRIVE:
          st_list(b, count, first, sizeof(QU_DRV_STATUS_V3), offsetof(QU_DRV_STATUS_V3, drive_id), st_lsmid, d);
          break;
        case TYPE_PORT: st_list(b, count, first, sizeof(QU_PORT_STATUS), offsetof(QU_PORT_STATUS, port_id), st_acs, d); break;
        case TYPE_POOL: st_list(b, count, first, sizeof(QU_POOL_STATUS), offsetof(QU_POOL_STATUS, pool_id), st_pool, d); break;
        case TYPE_SCRATCH:
          st_list(b, count, first, sizeof(QU_SCR_STATUS_V3), offsetof(QU_SCR_STATUS_V3, pool_id), st_pool, d);
          break;
        case TYPE_MOUNT_SCRATCH:
          st_list(b, count, first, sizeof(QU_MSC_STATUS_V3), offsetof(QU_MSC_STATUS_V3, pool_id), st_pool, d);
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
}

// Copies `field` of a version 4 query entry into the same field of its
// version 3 form.
#define ST_COPY_FIELD(out, to, in, at, V3, V4, field) \
  (out).copy_from((to) + offsetof(V3, field), (in), (at) + offsetof(V4, field), sizeof(V4::field))

// A version 4 drive entry to the version 3 form: state and volume swap places,
// the drive type is dropped.
void st_drive_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at) {
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, drive_id);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, state);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, vol_id);
  ST_COPY_FIELD(out, to, in, at, QU_DRV_STATUS_V3, QU_DRIVE_STATUS, status);
}

// A mount or scratch-mount entry with its drive list; the fields before the
// list are the same in both versions.
template <typename V3, typename V4>
void st_drive_list_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at) {
  constexpr std::size_t head = offsetof(V4, drive_list);
  static_assert(offsetof(V3, drive_list) == head && offsetof(V3, drive_count) == offsetof(V4, drive_count));
  out.copy_from(to, in, at, head);
  std::size_t drives = std::min<std::size_t>(in.u16(at + offsetof(V4, drive_count)), MAX_QU_DRIVES);
  out.put16(to + offsetof(V3, drive_count), static_cast<uint16_t>(drives));
  for (std::size_t j = 0; j < drives; ++j)
    st_drive_entry_v3(out, to + head + sizeof(QU_DRV_STATUS_V3) * j, in, at + head + sizeof(QU_DRIVE_STATUS) * j);
}

// The version 4 query body to the version 3 layout: the mirror of the
// client's version 3 to 4 query step.
STATUS st_query_v3(const Body& in, std::vector<uint8_t>& out_body) {
  int32_t type = in.i32(offsetof(QRB, type));
  std::size_t v4_size = 0, v3_size = 0;
  switch (type) {
    case TYPE_ACS: v4_size = v3_size = sizeof(QU_ACS_STATUS); break;
    case TYPE_LSM: v4_size = v3_size = sizeof(QU_LSM_STATUS); break;
    case TYPE_CAP: v4_size = v3_size = sizeof(QU_CAP_STATUS); break;
    case TYPE_PORT: v4_size = v3_size = sizeof(QU_PORT_STATUS); break;
    case TYPE_KOSAN_REQUEST: v4_size = v3_size = sizeof(QU_REQ_STATUS); break;
    case TYPE_POOL: v4_size = v3_size = sizeof(QU_POOL_STATUS); break;
    case TYPE_DRIVE: v4_size = sizeof(QU_DRIVE_STATUS), v3_size = sizeof(QU_DRV_STATUS_V3); break;
    case TYPE_VOLUME: v4_size = sizeof(QU_VOL_STATUS), v3_size = sizeof(QU_VOL_STATUS_V3); break;
    case TYPE_MOUNT: v4_size = sizeof(QU_MOUNT_STATUS), v3_size = sizeof(QU_MNT_STATUS_V3); break;
    case TYPE_SCRATCH: v4_size = sizeof(QU_SCRATCH_STATUS), v3_size = sizeof(QU_SCR_STATUS_V3); break;
    case TYPE_MOUNT_SCRATCH: v4_size = sizeof(QU_MSC_STATUS), v3_size = sizeof(QU_MSC_STATUS_V3); break;
    case TYPE_CLEAN: v4_size = sizeof(QU_CLEAN_STATUS), v3_size = sizeof(QU_CLN_STATUS_V3); break;
    case TYPE_STORAGE_SERVER: {
      // Version 3 puts a count of 1 before the server entry.
      out_body.assign(offsetof(QRB3, entries) + sizeof(QU_SRV_STATUS), 0);
      Body out(out_body.data(), out_body.size());
      out.copy_from(0, in, 0, offsetof(QRB, data));
      out.put16(offsetof(QRB3, count), 1);
      out.copy_from(offsetof(QRB3, entries), in, offsetof(QRB, data.server_status), sizeof(QU_SRV_STATUS));
      return STATUS_SUCCESS;
    }
    default: return STATUS_INVALID_TYPE;  // the media query has no older form
  }
  static_assert(offsetof(QRB, data) == offsetof(QRB3, count));
  constexpr std::size_t v4_first = offsetof(QRB, data.list.entries), v3_first = offsetof(QRB3, entries);
  // Entries the version 4 body holds, as far as its length goes.
  std::size_t count = in.u16(offsetof(QRB, data.list.count));
  std::size_t present = in.size() >= v4_first ? (in.size() - v4_first) / v4_size : 0;
  count = std::min(count, present);
  std::size_t length = v3_first + v3_size * count;
  if (length > MAX_BODY) return STATUS_MESSAGE_TOO_LARGE;
  out_body.assign(length, 0);
  Body out(out_body.data(), out_body.size());
  out.copy_from(0, in, 0, offsetof(QRB, data));
  out.put16(offsetof(QRB3, count), static_cast<uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = v4_first + v4_size * i, to = v3_first + v3_size * i;
    switch (type) {
      case TYPE_DRIVE: st_drive_entry_v3(out, to, in, at); break;
      case TYPE_VOLUME:
        static_assert(sizeof(QU_VOL_STATUS) == sizeof(QU_VOL_STATUS_V3) &&
                      offsetof(QU_VOL_STATUS, media_type) == offsetof(QU_VOL_STATUS_V3, pad));
        out.copy_from(to, in, at, v4_size);
        out.put8(to + offsetof(QU_VOL_STATUS_V3, pad), 0);  // no media type in version 3
        break;
      case TYPE_MOUNT: st_drive_list_entry_v3<QU_MNT_STATUS_V3, QU_MOUNT_STATUS>(out, to, in, at); break;
      case TYPE_MOUNT_SCRATCH: st_drive_list_entry_v3<QU_MSC_STATUS_V3, QU_MSC_STATUS>(out, to, in, at); break;
      case TYPE_SCRATCH:
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, vol_id);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, home_location);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, pool_id);
        ST_COPY_FIELD(out, to, in, at, QU_SCR_STATUS_V3, QU_SCRATCH_STATUS, status);
        break;
      case TYPE_CLEAN:
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, vol_id);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, home_location);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, max_use);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, cur_use);
        ST_COPY_FIELD(out, to, in, at, QU_CLN_STATUS_V3, QU_CLEAN_STATUS, status);
        break;
      default: out.copy_from(to, in, at, v4_size); break;
    }
  }
  return STATUS_SUCCESS;
}

#undef ST_COPY_FIELD

}  // namespace

bool is_request_command(int32_t command) {
  switch (command) {
    case COMMAND_AUDIT:
    case COMMAND_CANCEL:
    case COMMAND_DISMOUNT:
    case COMMAND_EJECT:
    case COMMAND_ENTER:
    case COMMAND_IDLE:
    case COMMAND_MOUNT:
    case COMMAND_QUERY:
    case COMMAND_START:
    case COMMAND_VARY:
    case COMMAND_SET_SCRATCH:
    case COMMAND_DEFINE_POOL:
    case COMMAND_DELETE_POOL:
    case COMMAND_SET_CLEAN:
    case COMMAND_MOUNT_SCRATCH:
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
    case COMMAND_SET_CAP: return true;
    default: return false;
  }
}

std::size_t v4_request_body_size(COMMAND command, uint32_t extended) {
  switch (command) {
    case COMMAND_AUDIT: return sizeof(AUDIT_REQUEST);
    case COMMAND_CANCEL: return sizeof(CANCEL_REQUEST);
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK: return sizeof(LOCK_REQUEST);
    case COMMAND_DEFINE_POOL: return sizeof(DEFINE_POOL_REQUEST);
    case COMMAND_DELETE_POOL: return sizeof(DELETE_POOL_REQUEST);
    case COMMAND_DISMOUNT: return sizeof(DISMOUNT_REQUEST);
    case COMMAND_EJECT: return (extended & RANGE) ? sizeof(EXT_EJECT_REQUEST) : sizeof(EJECT_REQUEST);
    case COMMAND_ENTER: return (extended & VIRTUAL) ? sizeof(VENTER_REQUEST) : sizeof(ENTER_REQUEST);
    case COMMAND_IDLE:
    case COMMAND_START: return 0;
    case COMMAND_MOUNT: return sizeof(MOUNT_REQUEST);
    case COMMAND_MOUNT_SCRATCH: return sizeof(MOUNT_SCRATCH_REQUEST);
    case COMMAND_QUERY: return sizeof(QUERY_REQUEST);
    case COMMAND_SET_CAP: return sizeof(SET_CAP_REQUEST);
    case COMMAND_SET_CLEAN: return sizeof(SET_CLEAN_REQUEST);
    case COMMAND_SET_SCRATCH: return sizeof(SET_SCRATCH_REQUEST);
    case COMMAND_VARY: return sizeof(VARY_REQUEST);
    default: return 0;
  }
}

STATUS request_to_v4(const uint8_t* message, std::size_t length, std::vector<uint8_t>& out) {
  out.clear();
  if (message == nullptr || length < HEADER) return STATUS_MESSAGE_TOO_SMALL;
  length = std::min<std::size_t>(length, HEADER + MAX_BODY);
  if ((message[OPTIONS_AT] & EXTENDED) == 0) return STATUS_INVALID_MESSAGE;
  int32_t version = static_cast<int32_t>(load_be32(message + VERSION_AT));
  if (version < VERSION2 || version > VERSION4) return STATUS_INVALID_VERSION;
  int32_t command_value = static_cast<int32_t>(load_be32(message + COMMAND_AT));
  if (!is_request_command(command_value)) return STATUS_INVALID_COMMAND;
  auto command = static_cast<COMMAND>(command_value);
  uint32_t extended = load_be32(message + EXTENDED_AT);

  // The body as it arrived, in a copy the version 2 step may rewrite.
  std::vector<uint8_t> wire(message + HEADER, message + length);
  Body in(wire.data(), wire.size());
  if (version == VERSION2) {
    STATUS s = st_request_from_v2(command, in);
    if (s != STATUS_SUCCESS) return s;
  }

  std::size_t v4_size = v4_request_body_size(command, extended);
  out.assign(HEADER + std::max(v4_size, wire.size()), 0);
  std::memcpy(out.data(), message, HEADER);
  store_be32(out.data() + VERSION_AT, VERSION4);
  Body body(out.data() + HEADER, out.size() - HEADER);
  if (version == VERSION4) {
    body.copy_from(0, in, 0, in.size());
  } else {
    STATUS s = st_request_v3_v4(command, in, body);
    if (s != STATUS_SUCCESS) return s;
  }
  out.resize(HEADER + v4_size);  // anything behind the fixed size carries no meaning
  body = Body(out.data() + HEADER, v4_size);

  // The checks, on the version 4 form. The body that arrived must hold every
  // field up to the last list entry its count names.
  ListLayout l = st_list_layout(command, extended, st_request_type(command, body));
  if (l.status != STATUS_SUCCESS) return l.status;
  std::size_t needed = l.fixed;
  if (l.width != 0) {
    std::size_t count = body.u16(l.count_at);
    if (count > static_cast<std::size_t>(MAX_ID_COUNT)) return STATUS_COUNT_TOO_LARGE;
    needed = l.list_at + count * l.width;
    if (version != VERSION4) {
      // The older layouts of QUERY and MOUNT_SCRATCH hold their list at another place.
      if (command == COMMAND_QUERY) needed = offsetof(V3_QUERY_REQUEST, identifier) + count * l.width;
      if (command == COMMAND_MOUNT_SCRATCH) needed = offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id) + count * l.width;
    }
  }
  if (wire.size() < needed) return STATUS_MESSAGE_TOO_SMALL;
  return STATUS_SUCCESS;
}

STATUS response_from_v4(std::vector<uint8_t>& response, int32_t version) {
  if (response.size() < HEADER) return STATUS_MESSAGE_TOO_SMALL;
  if (version >= VERSION4) return STATUS_SUCCESS;
  uint8_t options = response[OPTIONS_AT];
  auto command = static_cast<COMMAND>(load_be32(response.data() + COMMAND_AT));

  // Version 4 to 3: only query bodies change.
  store_be32(response.data() + VERSION_AT, VERSION3);
  if ((options & ACKNOWLEDGE) == 0 && command == COMMAND_QUERY) {
    Body in(response.data() + HEADER, response.size() - HEADER);
    // A query answered with an error status carries no entries to rearrange.
    if (in.size() >= offsetof(QRB, data)) {
      std::vector<uint8_t> v3_body;
      STATUS s = st_query_v3(in, v3_body);
      if (s != STATUS_SUCCESS) return s;
      response.resize(HEADER);
      response.insert(response.end(), v3_body.begin(), v3_body.end());
    }
  }
  if (version == VERSION3) return STATUS_SUCCESS;

  // Version 3 to 2: wildcard values become the codes of version 2.
  store_be32(response.data() + VERSION_AT, VERSION2);
  if ((options & ACKNOWLEDGE) != 0) return STATUS_SUCCESS;
  Body body(response.data() + HEADER, response.size() - HEADER);
  st_response_to_v2(command, (options & INTERMEDIATE) != 0, body);
  return STATUS_SUCCESS;
}

}  // namespace ssisim
