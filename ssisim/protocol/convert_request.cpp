// Requests raised to version 4 and checked.
#include "protocol/convert.h"

#include <algorithm>
#include <cstring>

#include "be.h"
#include "protocol/convert_codes.h"

namespace ssisim {

using namespace convert_codes;

namespace {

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
    case COMMAND_SET_CAP:
      list(offsetof(SET_CAP_REQUEST, count), offsetof(SET_CAP_REQUEST, cap_id), sizeof(CAPID));
      break;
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
      capid_codes(b, offsetof(AUDIT_REQUEST, cap_id), d);
      int32_t type = b.i32(offsetof(AUDIT_REQUEST, type));
      if (type == TYPE_STORAGE_SERVER) break;
      ListLayout l = st_list_layout(command, 0, type);
      if (l.status != STATUS_SUCCESS) return l.status;
      list_codes(b, l.count_at, l.list_at, l.width, 0, type == TYPE_ACS ? acs_codes : lsmid_codes, d);
      break;
    }
    case COMMAND_DISMOUNT: lsmid_codes(b, offsetof(DISMOUNT_REQUEST, drive_id), d); break;
    case COMMAND_EJECT: capid_codes(b, offsetof(EJECT_REQUEST, cap_id), d); break;
    case COMMAND_ENTER: capid_codes(b, offsetof(ENTER_REQUEST, cap_id), d); break;
    case COMMAND_MOUNT:
      list_codes(b, offsetof(MOUNT_REQUEST, count), offsetof(MOUNT_REQUEST, drive_id), sizeof(DRIVEID), 0, lsmid_codes,
                 d);
      break;
    case COMMAND_QUERY: {
      // The version 3 layout: count and list right behind the type.
      constexpr std::size_t count = offsetof(V3_QUERY_REQUEST, count);
      constexpr std::size_t first = offsetof(V3_QUERY_REQUEST, identifier);
      int32_t type = b.i32(offsetof(V3_QUERY_REQUEST, type));
      switch (type) {
        case TYPE_ACS: list_codes(b, count, first, sizeof(ACS), 0, acs_codes, d); break;
        case TYPE_CAP: list_codes(b, count, first, sizeof(CAPID), 0, capid_codes, d); break;
        case TYPE_DRIVE: list_codes(b, count, first, sizeof(DRIVEID), 0, lsmid_codes, d); break;
        case TYPE_LSM: list_codes(b, count, first, sizeof(LSMID), 0, lsmid_codes, d); break;
        case TYPE_PORT: list_codes(b, count, first, sizeof(PORTID), 0, acs_codes, d); break;
        case TYPE_POOL:
        case TYPE_SCRATCH:
        case TYPE_MOUNT_SCRATCH: list_codes(b, count, first, sizeof(POOLID), 0, pool_codes, d); break;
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
      list_codes(b, l.count_at, l.list_at, l.width, 0, id_codes_for(type), d);
      break;
    }
    case COMMAND_SET_SCRATCH: pool_codes(b, offsetof(SET_SCRATCH_REQUEST, pool_id), d); break;
    case COMMAND_DEFINE_POOL:
    case COMMAND_DELETE_POOL: {
      ListLayout l = st_list_layout(command, 0, 0);
      list_codes(b, l.count_at, l.list_at, l.width, 0, pool_codes, d);
      break;
    }
    case COMMAND_MOUNT_SCRATCH:
      pool_codes(b, offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id), d);
      list_codes(b, offsetof(V3_MOUNT_SCRATCH_REQUEST, count), offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id),
                 sizeof(DRIVEID), 0, lsmid_codes, d);
      break;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      if (b.i32(offsetof(LOCK_REQUEST, type)) == TYPE_DRIVE)
        list_codes(b, offsetof(LOCK_REQUEST, count), offsetof(LOCK_REQUEST, identifier), sizeof(DRIVEID), 0,
                   lsmid_codes, d);
      break;
    case COMMAND_SET_CAP:
      priority_codes(b, offsetof(SET_CAP_REQUEST, cap_priority), d);
      list_codes(b, offsetof(SET_CAP_REQUEST, count), offsetof(SET_CAP_REQUEST, cap_id), sizeof(CAPID), 0, capid_codes,
                 d);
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

}  // namespace ssisim
