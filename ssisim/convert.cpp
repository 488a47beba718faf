/*
 * Translates library requests of protocol versions 2 to 4 into the version 4 form, and version 4
 * responses back into the form of the asker's version. A request goes through request_to_v4:
 * version 2 codes first become wildcards in place, then the body moves to the version 4 layout,
 * and last the count and length are checked. A response goes through response_from_v4 in the
 * opposite order: layout first, then wildcards to codes. The order matters because both code steps
 * work with version 3 offsets. Bodies are handled as big-endian bytes at numeric offsets, through
 * bounds-checked views that share the caller's buffers.
 */
#include "convert.h"

#include <algorithm>
#include <cstring>

#include "acs_requests.h"
#include "acs_requests_v2v3.h"
#include "be.h"
#include "message_header.h"

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
// Header fields are reached by offset on raw byte buffers, so they are loaded and stored as
// big-endian values and the buffer needs no alignment. The options field is read as a single byte.
constexpr std::size_t VERSION_AT = offsetof(MESSAGE_HEADER, version);
constexpr std::size_t COMMAND_AT = offsetof(MESSAGE_HEADER, command);
constexpr std::size_t OPTIONS_AT = offsetof(MESSAGE_HEADER, message_options);
constexpr std::size_t EXTENDED_AT = offsetof(MESSAGE_HEADER, extended_options);
constexpr std::size_t MAX_BODY = MAX_MESSAGE_SIZE - IPC_HEADER_SIZE - HEADER;  // 3872

// A body within a message: every read outside it yields 0, every write
// outside it is dropped, so no count taken from a packet can lead past the
// bytes that arrived.
class Body {
 public:
  // The view does not own its bytes. Once the vector behind it is resized or reallocated, a new
  // view has to be made.
  Body(uint8_t* bytes, std::size_t length) : p_(bytes), n_(length) {}
  std::size_t size() const { return n_; }
  // The subtraction runs only after at <= n_ holds, so it cannot wrap, and at + width is never
  // formed. With 10 bytes, at 8 and width 4 fail because 4 > 2.
  bool has(std::size_t at, std::size_t width) const { return at <= n_ && width <= n_ - at; }
  int8_t s8(std::size_t at) const { return has(at, 1) ? static_cast<int8_t>(p_[at]) : 0; }
  uint16_t u16(std::size_t at) const { return has(at, 2) ? load_be16(p_ + at) : 0; }
  int32_t s32(std::size_t at) const { return has(at, 4) ? static_cast<int32_t>(load_be32(p_ + at)) : 0; }
  void put8(std::size_t at, int8_t v) {
    if (has(at, 1)) p_[at] = static_cast<uint8_t>(v);
  }
  void put16(std::size_t at, uint16_t v) {
    if (has(at, 2)) store_be16(p_ + at, v);
  }
  void put32(std::size_t at, int32_t v) {
    if (has(at, 4)) store_be32(p_ + at, static_cast<uint32_t>(v));
  }
  // Copies the whole width or nothing: a field that is cut off in the source leaves the target as
  // it was, which is zero in a freshly assigned buffer. Callers with differing sizes must
  // therefore pass the smaller one.
  void copy_from(std::size_t to, const Body& from, std::size_t at, std::size_t width) {
    if (width > 0 && has(to, width) && from.has(at, width)) std::memmove(p_ + to, from.p_ + at, width);
  }
  // Entries to visit in a list whose count is at `count_at`: at most 42.
  std::size_t bounded_count(std::size_t count_at) const {
    return std::min<std::size_t>(u16(count_at), MAX_ID_COUNT);
  }

 private:
  uint8_t* p_;
  std::size_t n_;
};

// ---- Identifier codes of version 2 ------------------------------------

// Direction of a code conversion: towards version 2 (wildcards become codes)
// or from it (codes become wildcards).
enum class Codes { to_v2, from_v2 };

// Maps one value and leaves others alone. Towards version 2, a wildcard of -1 turns into the code;
// from version 2, the code turns into -1 again.
int8_t st_map(int8_t value, int8_t wildcard, int8_t code, Codes dir) {
  if (dir == Codes::to_v2) return value == wildcard ? code : value;
  return value == code ? wildcard : value;
}

void st_acs(Body& b, std::size_t at, Codes dir) { b.put8(at, st_map(b.s8(at), -1, V2_ANY_ACS, dir)); }
// An LSM identifier is the ACS byte followed by the LSM byte. Drive, panel and subpanel
// identifiers begin with the same two bytes, so this converter serves them too and leaves their
// remaining bytes alone.
void st_lsmid(Body& b, std::size_t at, Codes dir) {
  st_acs(b, at, dir);
  b.put8(at + 1, st_map(b.s8(at + 1), -1, V2_ANY_LSM, dir));
}
// The CAP byte sits behind the two LSM identifier bytes and has two wildcards, -1 for any and -2
// for all, so a single st_map call cannot cover it.
void st_capid(Body& b, std::size_t at, Codes dir) {
  int8_t cap = b.s8(at + 2);
  if (dir == Codes::to_v2) {
    cap = cap == -1 ? V2_ANY_CAP : cap == -2 ? V2_ALL_CAP : cap;
  } else {
    cap = cap == V2_ANY_CAP ? -1 : cap == V2_ALL_CAP ? -2 : cap;
  }
  b.put8(at + 2, cap);
  st_lsmid(b, at, dir);
}
// Pools are 32-bit values, unlike the one-byte identifiers. The direction is tested in both
// conditions, so a value rewritten by the first line is not turned back by the second.
void st_pool(Body& b, std::size_t at, Codes dir) {
  int32_t pool = b.s32(at);
  if (dir == Codes::to_v2 && pool == -1) b.put32(at, V2_ANY_POOL);
  if (dir == Codes::from_v2 && pool == V2_ANY_POOL) b.put32(at, -1);
}
void st_priority(Body& b, std::size_t at, Codes dir) { b.put8(at, st_map(b.s8(at), SAME_PRIORITY, V2_SAME_PRIORITY, dir)); }

using IdConvert = void (*)(Body&, std::size_t, Codes);

// Applies `convert` to the identifier of each list entry.
void st_list(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t id_at,
             IdConvert convert, Codes dir) {
  // The visit stops at MAX_ID_COUNT even when the packet names more entries, and entries past the
  // end of the body are harmless because their writes are dropped. The converter must not be null.
  // An oversized request count is left in place here and refused later by request_to_v4.
  std::size_t n = b.bounded_count(count_at);
  for (std::size_t i = 0; i < n; ++i) convert(b, first + i * stride + id_at, dir);
}

// The identifier converter for a list of TYPE `type` entries in requests,
// vary bodies and query bodies.
IdConvert st_id_for(int32_t type) {
  // Returns null for types without a converter, so callers have to restrict the type before
  // passing the result to st_list, which calls it unconditionally.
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
  // Offset 0 is a real position, since DELETE_POOL keeps its count there. Whether a list exists
  // has to be decided by the width.
  std::size_t count_at = 0;
  std::size_t list_at = 0;
  std::size_t width = 0;
  std::size_t fixed = 0;  // bytes a body needs without its list
};

// Gives the version 4 positions. The older layouts differ for QUERY and MOUNT_SCRATCH, which the
// callers handle themselves. The extended options matter only for EJECT and ENTER, and the type
// only for AUDIT, VARY, QUERY and the lock commands.
ListLayout st_list_layout(COMMAND command, uint32_t extended, int32_t type) {
  ListLayout l;
  auto list = [&l](std::size_t count_at, std::size_t list_at, std::size_t width) {
    l.count_at = count_at, l.list_at = list_at, l.width = width, l.fixed = list_at;
  };
  switch (command) {
    case COMMAND_AUDIT:
      switch (type) {
        case TYPE_ACS: list(8, 10, 1); break;
        case TYPE_LSM: list(8, 10, 2); break;
        case TYPE_PANEL: list(8, 10, 3); break;
        case TYPE_SUBPANEL: list(8, 10, 7); break;
        case TYPE_STORAGE_SERVER: l.fixed = 10; break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    case COMMAND_CANCEL: l.fixed = 2; break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      if (type == TYPE_DRIVE) {
        list(4, 6, 4);
      } else if (type == TYPE_VOLUME) {
        list(4, 6, 7);
      } else {
        l.status = STATUS_INVALID_TYPE;
      }
      break;
    // Pool identifiers are four bytes wide and start on a multiple of four, so two bytes of
    // padding follow the two-byte count: count at 12, list at 16.
    case COMMAND_DEFINE_POOL: list(12, 16, 4); break;
    case COMMAND_DELETE_POOL: list(0, 4, 4); break;
    case COMMAND_DISMOUNT: l.fixed = 11; break;
    // With RANGE an entry is a pair of 7-byte volume identifiers, hence 14 bytes instead of 7.
    case COMMAND_EJECT: list(4, 6, (extended & RANGE) ? 14 : 7); break;
    case COMMAND_ENTER:
      // Only the VIRTUAL form carries a list. The plain form needs just the 3-byte CAP identifier.
      if (extended & VIRTUAL) {
        list(4, 6, 7);
      } else {
        l.fixed = 3;
      }
      break;
    case COMMAND_IDLE:
    case COMMAND_START: break;
    case COMMAND_MOUNT: list(8, 10, 4); break;
    case COMMAND_MOUNT_SCRATCH: list(6, 8, 4); break;
    case COMMAND_QUERY:
      switch (type) {
        case TYPE_ACS: list(4, 6, 1); break;
        case TYPE_CAP: list(4, 6, 3); break;
        case TYPE_DRIVE: list(4, 6, 4); break;
        case TYPE_LSM:
        case TYPE_PORT:
        case TYPE_KOSAN_REQUEST: list(4, 6, 2); break;
        case TYPE_MOUNT:
        case TYPE_VOLUME:
        case TYPE_CLEAN: list(4, 6, 7); break;
        case TYPE_POOL:
        case TYPE_SCRATCH: list(4, 8, 4); break;
        // The media type takes offset 4 here, which pushes the count to 6. The other listed query
        // types keep their count at 4.
        case TYPE_MOUNT_SCRATCH: list(6, 8, 4); break;
        case TYPE_STORAGE_SERVER:
        case TYPE_MIXED_MEDIA_INFO: l.fixed = 4; break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    case COMMAND_SET_CAP: list(8, 10, 3); break;
    case COMMAND_SET_CLEAN: list(2, 4, 14); break;
    case COMMAND_SET_SCRATCH: list(4, 6, 14); break;
    case COMMAND_VARY:
      switch (type) {
        case TYPE_ACS: list(8, 10, 1); break;
        case TYPE_CAP: list(8, 10, 3); break;
        case TYPE_DRIVE: list(8, 10, 4); break;
        case TYPE_LSM:
        case TYPE_PORT: list(8, 10, 2); break;
        default: l.status = STATUS_INVALID_TYPE;
      }
      break;
    default: l.status = STATUS_INVALID_COMMAND;
  }
  return l;
}

// The TYPE a request body carries, at the offset of its command (version 3
// and 4 layouts agree on it).
int32_t st_request_type(COMMAND command, const Body& b) {
  // Commands without a type yield 0, which is harmless because st_list_layout does not look at the
  // type for them.
  switch (command) {
    case COMMAND_AUDIT:
    case COMMAND_VARY: return b.s32(4);
    case COMMAND_QUERY:
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK: return b.s32(0);
    default: return 0;
  }
}

// Version 2 codes back to wildcards, on the version 3 layout: the mirror of
// the client's version 3 to 2 step.
STATUS st_request_from_v2(COMMAND command, Body& b) {
  // Rewrites the arrived body in place, before st_request_v3_v4 moves anything, so the QUERY and
  // MOUNT_SCRATCH offsets below differ from those in st_list_layout.
  constexpr Codes d = Codes::from_v2;
  switch (command) {
    case COMMAND_AUDIT: {
      st_capid(b, 0, d);
      int32_t type = b.s32(4);
      // A server audit has no list, so its layout would leave count offset and width at 0. st_list
      // would then take the first CAP identifier bytes for a count.
      if (type == TYPE_STORAGE_SERVER) break;
      ListLayout l = st_list_layout(command, 0, type);
      if (l.status != STATUS_SUCCESS) return l.status;
      st_list(b, l.count_at, l.list_at, l.width, 0, type == TYPE_ACS ? st_acs : st_lsmid, d);
      break;
    }
    // The drive identifier follows the 7-byte volume identifier.
    case COMMAND_DISMOUNT: st_lsmid(b, 7, d); break;
    case COMMAND_EJECT:
    case COMMAND_ENTER: st_capid(b, 0, d); break;
    case COMMAND_MOUNT: st_list(b, 8, 10, 4, 0, st_lsmid, d); break;
    case COMMAND_QUERY: {
      int32_t type = b.s32(0);
      switch (type) {
        // In this layout the query list starts at 8 whatever the entry type, even for one-byte ACS
        // entries.
        case TYPE_ACS: st_list(b, 4, 8, 1, 0, st_acs, d); break;
        case TYPE_CAP: st_list(b, 4, 8, 3, 0, st_capid, d); break;
        case TYPE_DRIVE: st_list(b, 4, 8, 4, 0, st_lsmid, d); break;
        case TYPE_LSM: st_list(b, 4, 8, 2, 0, st_lsmid, d); break;
        case TYPE_PORT: st_list(b, 4, 8, 2, 0, st_acs, d); break;
        case TYPE_POOL:
        case TYPE_SCRATCH:
        case TYPE_MOUNT_SCRATCH: st_list(b, 4, 8, 4, 0, st_pool, d); break;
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
      // The layout check comes before st_id_for: the types it accepts for VARY all have a
      // converter, so st_list does not receive a null one.
      ListLayout l = st_list_layout(command, 0, b.s32(4));
      if (l.status != STATUS_SUCCESS) return l.status;
      st_list(b, l.count_at, l.list_at, l.width, 0, st_id_for(b.s32(4)), d);
      break;
    }
    case COMMAND_SET_SCRATCH: st_pool(b, 0, d); break;
    case COMMAND_DEFINE_POOL: st_list(b, 12, 16, 4, 0, st_pool, d); break;
    case COMMAND_DELETE_POOL: st_list(b, 0, 4, 4, 0, st_pool, d); break;
    case COMMAND_MOUNT_SCRATCH:
      st_pool(b, 0, d);
      st_list(b, 4, 6, 4, 0, st_lsmid, d);
      break;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      // Volume identifiers hold no wildcard codes. An unsupported type passes through here and is
      // refused by the layout check at the end of request_to_v4.
      if (b.s32(0) == TYPE_DRIVE) st_list(b, 4, 6, 4, 0, st_lsmid, d);
      break;
    case COMMAND_SET_CAP:
      st_priority(b, 0, d);
      st_list(b, 8, 10, 3, 0, st_capid, d);
      break;
    default: break;
  }
  return STATUS_SUCCESS;
}

// The version 3 layouts of QUERY and MOUNT_SCRATCH to their version 4 ones;
// `out` is already zero at the full version 4 size.
STATUS st_request_v3_v4(COMMAND command, const Body& in, Body& out) {
  if (command == COMMAND_MOUNT_SCRATCH) {
    out.copy_from(0, in, 0, 4);                // pool
    out.put8(4, ANY_MEDIA_TYPE);               // version 3 names no media type
    // The count is passed on unbounded although at most 42 entries are copied, so that
    // request_to_v4 still sees an excessive count and refuses it.
    out.put16(6, in.u16(4));                   // count
    std::size_t n = in.bounded_count(4);
    for (std::size_t i = 0; i < n; ++i) out.copy_from(8 + 4 * i, in, 6 + 4 * i, 4);
    return STATUS_SUCCESS;
  }
  if (command != COMMAND_QUERY) {
    // The smaller size is required because copy_from drops a copy that does not fit as a whole.
    out.copy_from(0, in, 0, std::min(in.size(), out.size()));
    return STATUS_SUCCESS;
  }
  int32_t type = in.s32(0);
  out.put32(0, type);
  ListLayout l = st_list_layout(COMMAND_QUERY, 0, type);
  if (l.status != STATUS_SUCCESS) return l.status;
  if (l.width == 0) return STATUS_SUCCESS;  // server and media queries carry only the type
  // The count moves from 4 to wherever the type keeps it in version 4. For scratch mounts that is
  // 6, which frees offset 4 for the media type set below.
  out.put16(l.count_at, in.u16(4));
  if (type == TYPE_MOUNT_SCRATCH) out.put8(4, ANY_MEDIA_TYPE);
  std::size_t n = in.bounded_count(4);
  // Entries move from the common start at 8 to the start for their type. Two drives at 8 and 12
  // land at 6 and 10, while pool entries stay at 8.
  for (std::size_t i = 0; i < n; ++i) out.copy_from(l.list_at + l.width * i, in, 8 + l.width * i, l.width);
  return STATUS_SUCCESS;
}

// ---- Responses ------------------------------------------------------------

// RESPONSE_STATUS identifier towards version 2, by the record's own TYPE.
void st_response_status(Body& b, std::size_t at, Codes dir) {
  // A status record has its type at +4 and its identifier at +8. The type comes from the record
  // itself, so entries of one list may carry identifiers of different kinds.
  switch (b.s32(at + 4)) {
    case TYPE_ACS: st_acs(b, at + 8, dir); break;
    case TYPE_CAP: st_capid(b, at + 8, dir); break;
    case TYPE_DRIVE:
    case TYPE_LSM:
    case TYPE_PANEL:
    case TYPE_SUBPANEL: st_lsmid(b, at + 8, dir); break;
    case TYPE_POOL: st_pool(b, at + 8, dir); break;
    default: break;
  }
}

void st_status_list(Body& b, std::size_t count_at, std::size_t first, std::size_t stride, std::size_t status_at) {
  st_list(b, count_at, first, stride, status_at, st_response_status, Codes::to_v2);
}

// Wildcards to version 2 codes: the mirror of the client's version 2 to 3
// step.
void st_response_to_v2(COMMAND command, bool intermediate, Body& b) {
  // Works on the version 3 layout, so a query body must already have been through st_query_v3. The
  // offsets begin at 40, behind the status that opens the body, and that leading status is not
  // converted.
  constexpr Codes d = Codes::to_v2;
  switch (command) {
    case COMMAND_AUDIT:
      st_capid(b, 40, d);
      if (intermediate) {
        // Intermediate audit bodies have no type field, so the count sits directly at 44. Only the
        // identifiers in the status records are converted, not the first 8 bytes of each entry.
        st_status_list(b, 44, 48, 48, 8);
        break;
      }
      switch (b.s32(44)) {
        case TYPE_ACS:
          // Each entry is visited twice, once for its own identifier and once for the one inside
          // its status record. Entry 1 starts at 52 + 44 = 96, its status at 100 and the
          // identifier in that status at 108.
          st_list(b, 48, 52, 44, 0, st_acs, d);
          st_status_list(b, 48, 52, 44, 4);
          break;
        case TYPE_LSM:
        case TYPE_PANEL:
          st_list(b, 48, 52, 44, 0, st_lsmid, d);
          st_status_list(b, 48, 52, 44, 4);
          break;
        case TYPE_SUBPANEL:
          // A subpanel identifier takes 7 bytes and is padded to 8, so the status moves to 8 and
          // the entry grows from 44 to 48 bytes.
          st_list(b, 48, 52, 48, 0, st_lsmid, d);
          st_status_list(b, 48, 52, 48, 8);
          break;
        default: break;
      }
      break;
    case COMMAND_DISMOUNT:
    // The drive identifier follows the 7-byte volume identifier that starts at 40.
    case COMMAND_MOUNT: st_lsmid(b, 47, d); break;
    case COMMAND_EJECT:
    case COMMAND_ENTER:
      st_capid(b, 40, d);
      st_status_list(b, 44, 48, 48, 8);
      break;
    case COMMAND_MOUNT_SCRATCH:
      st_pool(b, 40, d);
      st_lsmid(b, 44, d);
      break;
    case COMMAND_VARY: {
      int32_t type = b.s32(44);
      // Keeps types without a converter away from st_list, which would otherwise call a null
      // pointer.
      if (type == TYPE_ACS || type == TYPE_CAP || type == TYPE_DRIVE || type == TYPE_LSM || type == TYPE_PORT) {
        st_list(b, 48, 52, 44, 0, st_id_for(type), d);
        st_status_list(b, 48, 52, 44, 4);
      }
      break;
    }
    case COMMAND_SET_SCRATCH:
      st_pool(b, 40, d);
      st_status_list(b, 44, 48, 48, 8);
      break;
    case COMMAND_DEFINE_POOL:
      st_list(b, 52, 56, 44, 0, st_pool, d);
      st_status_list(b, 52, 56, 44, 4);
      break;
    case COMMAND_DELETE_POOL:
      st_list(b, 40, 44, 44, 0, st_pool, d);
      st_status_list(b, 40, 44, 44, 4);
      break;
    case COMMAND_SET_CLEAN: st_status_list(b, 42, 44, 48, 8); break;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK:
      if (b.s32(40) == TYPE_DRIVE) {
        st_list(b, 44, 48, 44, 0, st_lsmid, d);
        st_status_list(b, 44, 48, 44, 4);
      } else if (b.s32(40) == TYPE_VOLUME) {
        // Volume identifiers need no conversion, but the status record of an entry may still name
        // a drive or another convertible type.
        st_status_list(b, 44, 48, 48, 8);
      }
      break;
    case COMMAND_QUERY_LOCK:
      if (b.s32(40) == TYPE_DRIVE) st_list(b, 44, 48, 84, 0, st_lsmid, d);
      break;
    case COMMAND_SET_CAP:
      st_priority(b, 40, d);
      st_list(b, 48, 52, 44, 0, st_capid, d);
      st_status_list(b, 48, 52, 44, 4);
      break;
    case COMMAND_QUERY:
      switch (b.s32(40)) {
        case TYPE_ACS: st_list(b, 44, 48, 36, 0, st_acs, d); break;
        case TYPE_LSM: st_list(b, 44, 48, 36, 0, st_lsmid, d); break;
        case TYPE_CAP: st_list(b, 44, 48, 20, 0, st_capid, d); break;
        case TYPE_DRIVE: st_list(b, 44, 48, 20, 0, st_lsmid, d); break;
        case TYPE_PORT: st_list(b, 44, 48, 12, 0, st_acs, d); break;
        case TYPE_POOL: st_list(b, 44, 48, 24, 0, st_pool, d); break;
        // The pool is at 12 only in the version 3 entry. In version 4 it is at 16, which is why
        // the layout step has to come first.
        case TYPE_SCRATCH: st_list(b, 44, 48, 20, 12, st_pool, d); break;
        case TYPE_MOUNT_SCRATCH: st_list(b, 44, 48, 3512, 0, st_pool, d); break;
        default: break;
      }
      break;
    default: break;
  }
}

constexpr std::size_t QU_DRIVE_SIZE = 20;
// This many drives fill a version 4 entry exactly: (3316 - 16) / 20 = 165 for mounts and (3312 -
// 12) / 20 = 165 for scratch mounts.
constexpr std::size_t MAX_QU_DRIVES = 165;

// A version 4 drive entry to the version 3 form: state and volume swap places,
// the drive type is dropped.
void st_drive_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at) {
  // Both forms are 20 bytes long and agree on the drive and the status. The version 4 byte at +11
  // is not copied, and the unused bytes of the target keep the zeros they were assigned.
  out.copy_from(to + 0, in, at + 0, 4);    // drive_id
  out.copy_from(to + 4, in, at + 12, 4);   // state
  out.copy_from(to + 8, in, at + 4, 7);    // vol_id
  out.copy_from(to + 16, in, at + 16, 4);  // status
}

// A mount or scratch-mount entry with its drive list; `head` bytes before the
// list are the same in both versions.
void st_drive_list_entry_v3(Body& out, std::size_t to, const Body& in, std::size_t at, std::size_t head,
                            std::size_t count_at) {
  out.copy_from(to, in, at, head);
  std::size_t drives = std::min<std::size_t>(in.u16(at + count_at), MAX_QU_DRIVES);
  // Has to follow the copy of the head, which contains the count as received. This overwrites it
  // with the limited value, so the entry does not claim more drives than the loop copies.
  out.put16(to + count_at, static_cast<uint16_t>(drives));
  for (std::size_t j = 0; j < drives; ++j)
    st_drive_entry_v3(out, to + head + QU_DRIVE_SIZE * j, in, at + head + QU_DRIVE_SIZE * j);
}

// The version 4 query body to the version 3 layout: the mirror of the
// client's version 3 to 4 query step.
STATUS st_query_v3(const Body& in, std::vector<uint8_t>& out_body) {
  // Builds the result in a separate buffer because the input still views the response being
  // replaced. The caller makes sure that at least 44 bytes are present, so the type at 40 can be
  // read.
  int32_t type = in.s32(40);
  std::size_t v4_size = 0, v3_size = 0;
  switch (type) {
    case TYPE_ACS:
    case TYPE_LSM: v4_size = v3_size = 36; break;
    case TYPE_CAP: v4_size = v3_size = 20; break;
    case TYPE_PORT:
    case TYPE_KOSAN_REQUEST: v4_size = v3_size = 12; break;
    case TYPE_POOL: v4_size = v3_size = 24; break;
    case TYPE_DRIVE: v4_size = v3_size = 20; break;
    case TYPE_VOLUME: v4_size = v3_size = 24; break;
    // The version 3 entry is 200 bytes longer, with room for 175 drives. The ten slots beyond the
    // 165 of version 4 stay zero.
    case TYPE_MOUNT: v4_size = 3316, v3_size = 3516; break;
    case TYPE_SCRATCH: v4_size = 24, v3_size = 20; break;
    case TYPE_MOUNT_SCRATCH: v4_size = 3312, v3_size = 3512; break;
    case TYPE_CLEAN: v4_size = 24, v3_size = 20; break;
    case TYPE_STORAGE_SERVER: {
      // The version 4 body has the 28 bytes of server data directly at 44, without a count.
      // Version 3 expects a count and its entries at 48, so a count of 1 is written in between.
      out_body.assign(48 + 28, 0);
      Body out(out_body.data(), out_body.size());
      out.copy_from(0, in, 0, 44);
      out.put16(44, 1);
      out.copy_from(48, in, 44, 28);
      return STATUS_SUCCESS;
    }
    default: return STATUS_INVALID_TYPE;  // the media query has no older form
  }
  // Entries the version 4 body holds, as far as its length goes.
  std::size_t count = in.u16(44);
  // The size test keeps the unsigned subtraction from wrapping on bodies of 44 to 47 bytes. The
  // division drops a cut-off last entry: 50 bytes of 24-byte entries count as 2.
  std::size_t present = in.size() >= 48 ? (in.size() - 48) / v4_size : 0;
  count = std::min(count, present);
  std::size_t length = 48 + v3_size * count;
  // Mount entries grow, so a longer result is possible. One mount entry gives 48 + 3516 = 3564
  // bytes and fits into 3872, while two give 7080 and are refused.
  if (length > MAX_BODY) return STATUS_MESSAGE_TOO_LARGE;
  out_body.assign(length, 0);
  Body out(out_body.data(), out_body.size());
  out.copy_from(0, in, 0, 44);
  // Replaces the received count with the number of entries actually written.
  out.put16(44, static_cast<uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 48 + v4_size * i, to = 48 + v3_size * i;
    switch (type) {
      case TYPE_DRIVE: st_drive_entry_v3(out, to, in, at); break;
      case TYPE_VOLUME:
        out.copy_from(to, in, at, v4_size);
        out.put8(to + 7, 0);  // no media type in version 3
        break;
      case TYPE_MOUNT: st_drive_list_entry_v3(out, to, in, at, 16, 12); break;
      case TYPE_MOUNT_SCRATCH: st_drive_list_entry_v3(out, to, in, at, 12, 8); break;
      case TYPE_SCRATCH:
        out.copy_from(to + 0, in, at + 0, 7);    // vol_id
        // Version 3 has no byte between volume and location, so the location moves down by one and
        // ends at 12, right where the pool begins.
        out.copy_from(to + 7, in, at + 8, 5);    // home_location
        out.copy_from(to + 12, in, at + 16, 4);  // pool_id
        out.copy_from(to + 16, in, at + 20, 4);  // status
        break;
      case TYPE_CLEAN:
        out.copy_from(to + 0, in, at + 0, 7);    // vol_id
        out.copy_from(to + 7, in, at + 8, 5);    // home_location
        out.copy_from(to + 12, in, at + 14, 2);  // max_use
        out.copy_from(to + 14, in, at + 16, 2);  // cur_use
        out.copy_from(to + 16, in, at + 20, 4);  // status
        break;
      default: out.copy_from(to, in, at, v4_size); break;
    }
  }
  return STATUS_SUCCESS;
}

}  // namespace

// Takes the raw wire value so that it can be checked before the cast to COMMAND.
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

// A result of 0 means an empty body for IDLE and START but also an unknown command, so the command
// has to be checked beforehand, as request_to_v4 does.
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

// On failure the contents of out depend on the step reached: empty after a header or version 2
// error, partly or fully converted after a later one. Only STATUS_SUCCESS vouches for it.
STATUS request_to_v4(const uint8_t* message, std::size_t length, std::vector<uint8_t>& out) {
  out.clear();
  if (message == nullptr || length < HEADER) return STATUS_MESSAGE_TOO_SMALL;
  // Bytes beyond the largest message are ignored rather than refused.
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
  // The buffer must take the whole arrived body even when it is longer than the fixed size,
  // because copy_from would otherwise copy nothing. A shorter body leaves zeros behind it.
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
  // The old view still has the length from before the resize, so it is replaced to keep its bounds
  // true.
  body = Body(out.data() + HEADER, v4_size);

  // The checks, on the version 4 form. The body that arrived must hold every
  // field up to the last list entry its count names.
  ListLayout l = st_list_layout(command, extended, st_request_type(command, body));
  if (l.status != STATUS_SUCCESS) return l.status;
  std::size_t needed = l.fixed;
  if (l.width != 0) {
    // The count is read from the converted body, where it stands at the version 4 offset whichever
    // version arrived. A count of 42 passes and 43 is refused.
    std::size_t count = body.u16(l.count_at);
    if (count > static_cast<std::size_t>(MAX_ID_COUNT)) return STATUS_COUNT_TOO_LARGE;
    needed = l.list_at + count * l.width;
    if (version != VERSION4) {
      // The older layouts of QUERY and MOUNT_SCRATCH hold their list at another place.
      if (command == COMMAND_QUERY) needed = 8 + count * l.width;
      if (command == COMMAND_MOUNT_SCRATCH) needed = 6 + count * l.width;
    }
  }
  // Compares the arrived bytes, not the converted body, which is padded with zeros to its full
  // size and would hide missing entries.
  if (wire.size() < needed) return STATUS_MESSAGE_TOO_SMALL;
  return STATUS_SUCCESS;
}

// Converts in place, one version at a time. If it fails, the version field already says 3 while
// the body is still in version 4 form, so the buffer must not be used as a response.
STATUS response_from_v4(std::vector<uint8_t>& response, int32_t version) {
  if (response.size() < HEADER) return STATUS_MESSAGE_TOO_SMALL;
  if (version >= VERSION4) return STATUS_SUCCESS;
  uint8_t options = response[OPTIONS_AT];
  auto command = static_cast<COMMAND>(load_be32(response.data() + COMMAND_AT));

  // Version 4 to 3: only query bodies change.
  store_be32(response.data() + VERSION_AT, VERSION3);
  // An acknowledgement to a query has no query body, so only its version changes.
  if ((options & ACKNOWLEDGE) == 0 && command == COMMAND_QUERY) {
    Body in(response.data() + HEADER, response.size() - HEADER);
    // A query answered with an error status carries no entries to rearrange.
    if (in.size() >= 44) {
      std::vector<uint8_t> v3_body;
      STATUS s = st_query_v3(in, v3_body);
      if (s != STATUS_SUCCESS) return s;
      // The header is kept and the body replaced. This ends the life of the view above, so the
      // version 2 step below makes its own.
      response.resize(HEADER);
      response.insert(response.end(), v3_body.begin(), v3_body.end());
    }
  }
  if (version == VERSION3) return STATUS_SUCCESS;

  // Version 3 to 2: wildcard values become the codes of version 2.
  store_be32(response.data() + VERSION_AT, VERSION2);
  if ((options & ACKNOWLEDGE) != 0) return STATUS_SUCCESS;
  Body body(response.data() + HEADER, response.size() - HEADER);
  // Runs on the body as version 3 has it, with query entries already rearranged. The intermediate
  // flag picks between the two audit layouts.
  st_response_to_v2(command, (options & INTERMEDIATE) != 0, body);
  return STATUS_SUCCESS;
}

}  // namespace ssisim
