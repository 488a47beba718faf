// Conversion of requests down from packet version 4 to 3 and from 3 to 2.
//
// Version 3 differs from 4 in the QUERY and MOUNT_SCRATCH bodies and lacks
// the BYPASS option; version 2 has the layouts of version 3 but its own
// codes for wildcard identifiers.
#include <algorithm>
#include <cstring>

#include "acs_request_util.h"
#include "acs_requests.h"
#include "acs_requests_v2v3.h"

namespace {

// Converts a request packet in place, one version step at a time. acs_cvt_v4_v3 builds new QUERY
// and MOUNT_SCRATCH bodies in the static result_bfr and copies them back with a new byte count;
// for other accepted commands it changes only the header. acs_cvt_v3_v2 replaces identifier codes
// where they stand and never changes the size. It reads those two bodies in their version 3
// layout, and neither function checks the version it is given, so a version 4 packet must pass
// through acs_cvt_v4_v3 first. Both write the new version before they judge the command, so after
// a failure the packet is already altered and must not be sent.
constexpr size_t MH = offsetof(REQUEST_HEADER, message_header);
constexpr size_t BODY = REQUEST_HEADER_SIZE;

// Work buffer of acs_cvt_v4_v3, cleared at every call.
uint8_t result_bfr[MAX_MESSAGE_SIZE];

// Packet integers are big-endian and may be unaligned; the bytes FF FF FF FF load as -1.
int32_t st_load_i32(const uint8_t* p) { return static_cast<int32_t>(load_be32(p)); }

// The media type is checked but not carried into the version 3 body, so a request for any other
// value is refused instead of losing it silently.
bool st_valid_v3_media(MEDIA_TYPE media) { return media == -1 || media == -2 || media == 0; }

// Width of one list entry of a query of `type`; 0 for types without a list
// in this layout.
size_t st_query_record_width(int32_t type) {
  // The width is both the stride and the copy size in st_query_v4_v3, which turns 0 into
  // STATUS_INVALID_TYPE.
  switch (type) {
    case TYPE_ACS: return sizeof(ACS);
    case TYPE_CAP: return sizeof(CAPID);
    case TYPE_DRIVE: return sizeof(DRIVEID);
    case TYPE_LSM: return sizeof(LSMID);
    case TYPE_PORT: return sizeof(PORTID);
    case TYPE_KOSAN_REQUEST: return sizeof(MESSAGE_ID);
    case TYPE_MOUNT:
    case TYPE_VOLUME:
    case TYPE_CLEAN: return sizeof(VOLID);
    case TYPE_POOL:
    case TYPE_SCRATCH:
    case TYPE_MOUNT_SCRATCH: return sizeof(POOLID);
    default: return 0;
  }
}

// Version 4 QUERY body at `in` to version 3 at `out`; *size becomes the new
// byte count.
STATUS st_query_v4_v3(const uint8_t* in, uint8_t* out, int32_t* size) {
  // `in` must hold a complete QUERY_REQUEST, which acs_cvt_v4_v3 checks beforehand, and `out` must
  // be a cleared, separate buffer.
  int32_t type = st_load_i32(in);
  std::memcpy(out + offsetof(V3_QUERY_REQUEST, type), in + offsetof(QUERY_REQUEST, type), sizeof(TYPE));
  // These types carry no list. *size stays as it was, and what follows the type goes out as the
  // zeros of the cleared buffer.
  if (type == TYPE_STORAGE_SERVER || type == TYPE_MIXED_MEDIA_INFO) return STATUS_SUCCESS;
  size_t width = st_query_record_width(type);
  if (width == 0) return STATUS_INVALID_TYPE;

  uint16_t count;
  const uint8_t* list;
  // The selection criteria have three layouts, each with its own place for count and list, so the
  // type must be known before either is read.
  const uint8_t* select = in + offsetof(QUERY_REQUEST, select_criteria);
  if (type == TYPE_MOUNT_SCRATCH) {
    using S = QUERY_MOUNT_SCRATCH_SELECTION;
    if (!st_valid_v3_media(static_cast<MEDIA_TYPE>(select[offsetof(S, media_type)]))) return STATUS_INVALID_MEDIA_TYPE;
    count = load_be16(select + offsetof(S, count));
    list = select + offsetof(S, pool_id);
  } else if (type == TYPE_POOL || type == TYPE_SCRATCH) {
    count = load_be16(select + offsetof(QUERY_POOL_SELECTION, count));
    list = select + offsetof(QUERY_POOL_SELECTION, pool_id);
  } else {
    count = load_be16(select + offsetof(QUERY_ID_SELECTION, count));
    list = select + offsetof(QUERY_ID_SELECTION, identifier);
  }
  // Must precede the copy: the count comes from the packet and sets how many bytes are moved.
  if (count > MAX_ID_COUNT) return STATUS_COUNT_TOO_LARGE;
  store_be16(out + offsetof(V3_QUERY_REQUEST, count), count);
  // Only the entries in use are copied and counted: three volumes give V3_QUERY_FIXED_SIZE + 3 *
  // sizeof(VOLID), and a count of 0 gives just the fixed size.
  std::memcpy(out + offsetof(V3_QUERY_REQUEST, identifier), list, count * width);
  *size = static_cast<int32_t>(V3_QUERY_FIXED_SIZE + count * width);
  return STATUS_SUCCESS;
}

// Accepts exactly one drive. Fields written to `out` before a refusal do no harm, because the
// caller copies the buffer back only on success.
STATUS st_mount_scratch_v4_v3(const uint8_t* in, uint8_t* out, int32_t* size) {
  std::memcpy(out + offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id), in + offsetof(MOUNT_SCRATCH_REQUEST, pool_id),
              sizeof(POOLID));
  uint16_t count = load_be16(in + offsetof(MOUNT_SCRATCH_REQUEST, count));
  store_be16(out + offsetof(V3_MOUNT_SCRATCH_REQUEST, count), count);
  if (!st_valid_v3_media(static_cast<MEDIA_TYPE>(in[offsetof(MOUNT_SCRATCH_REQUEST, media_type)])))
    return STATUS_INVALID_MEDIA_TYPE;
  // After these two tests the count is 1, so the single DRIVEID copied below matches the size
  // computed from the count.
  if (count == 0) return STATUS_COUNT_TOO_SMALL;
  if (count > 1) return STATUS_COUNT_TOO_LARGE;
  std::memcpy(out + offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id), in + offsetof(MOUNT_SCRATCH_REQUEST, drive_id),
              sizeof(DRIVEID));
  *size = static_cast<int32_t>(REQUEST_HEADER_SIZE + offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id) +
                               count * sizeof(DRIVEID));
  return STATUS_SUCCESS;
}

// Version 2 identifier codes, applied in place.
void st_v2_acs(uint8_t* p) {
  // The cast matters: the raw byte 0xFF would compare as 255 and never equal -1.
  if (static_cast<ACS>(*p) == -1) *p = static_cast<uint8_t>(V2_ANY_ACS);
}
// Relies on the ACS being the first byte of an LSMID. It also serves longer identifiers that begin
// with an LSMID, such as DRIVEID, whose remaining bytes stay untouched.
void st_v2_lsmid(uint8_t* p) {
  st_v2_acs(p);
  uint8_t& lsm = p[offsetof(LSMID, lsm)];
  if (static_cast<LSM>(lsm) == -1) lsm = static_cast<uint8_t>(V2_ANY_LSM);
}
// The CAP number has two special codes, -1 and -2, each with its own replacement. The ACS and LSM
// in front of it are converted as in any LSMID.
void st_v2_capid(uint8_t* p) {
  uint8_t& at = p[offsetof(CAPID, cap)];
  CAP cap = static_cast<CAP>(at);
  if (cap == -1)
    at = static_cast<uint8_t>(V2_ANY_CAP);
  else if (cap == -2)
    at = static_cast<uint8_t>(V2_ALL_CAP);
  st_v2_lsmid(p);
}
// A pool number is a 32-bit big-endian value, so it is loaded and stored whole and not compared
// byte by byte.
void st_v2_pool(uint8_t* p) {
  if (st_load_i32(p) == -1) store_be32(p, static_cast<uint32_t>(V2_ANY_POOL));
}

// Walks the first `count` entries of the list at body offset `list`, never
// past MAX_ID_COUNT entries nor past the packet's byte count.
template <typename Convert>
void st_v2_list(uint8_t* packet, int32_t byte_count, size_t count_at, size_t list, size_t width, Convert convert) {
  // The count is read without a length test here, so callers have to make sure the packet reaches
  // it.
  uint8_t* body = packet + BODY;
  size_t count = std::min<size_t>(load_be16(body + count_at), MAX_ID_COUNT);
  size_t end = static_cast<size_t>(byte_count);
  for (size_t i = 0; i < count; ++i) {
    // Measured from the start of the packet, headers included, because byte_count is measured from
    // there too.
    size_t at = BODY + list + i * width;
    // A list cut short is not an error: if the packet ends inside the third entry, the first two
    // are converted and the rest is left alone.
    if (at + width > end) break;
    convert(packet + at);
  }
}

// Converts the identifier list of an audit, query or vary of `type`.
// Returns false for a type the conversion does not know.
bool st_v2_typed_list(uint8_t* packet, int32_t byte_count, int32_t type, size_t count_at, size_t list, bool query) {
  // Each identifier is converted only as far as it has codes to replace: a drive in its ACS and
  // LSM, a port in its ACS alone.
  switch (type) {
    case TYPE_ACS: st_v2_list(packet, byte_count, count_at, list, sizeof(ACS), st_v2_acs); return true;
    case TYPE_CAP: st_v2_list(packet, byte_count, count_at, list, sizeof(CAPID), st_v2_capid); return true;
    case TYPE_DRIVE: st_v2_list(packet, byte_count, count_at, list, sizeof(DRIVEID), st_v2_lsmid); return true;
    case TYPE_LSM: st_v2_list(packet, byte_count, count_at, list, sizeof(LSMID), st_v2_lsmid); return true;
    case TYPE_PORT: st_v2_list(packet, byte_count, count_at, list, sizeof(PORTID), st_v2_acs); return true;
    default: break;
  }
  // A vary ends here, so a pool or volume type that a query may carry is an invalid type for it.
  if (!query) return false;
  switch (type) {
    case TYPE_POOL:
    case TYPE_SCRATCH:
    case TYPE_MOUNT_SCRATCH: st_v2_list(packet, byte_count, count_at, list, sizeof(POOLID), st_v2_pool); return true;
    case TYPE_MOUNT:
    case TYPE_VOLUME:
    case TYPE_CLEAN:
    case TYPE_KOSAN_REQUEST:
    case TYPE_STORAGE_SERVER:
    // Accepted without touching the packet: none of these types has an identifier that this
    // conversion recodes.
    case TYPE_MIXED_MEDIA_INFO: return true;
    default: return false;
  }
}

}  // namespace

STATUS acs_cvt_v4_v3(void* buffer, int32_t* byte_count) {
  // The upper limit also protects result_bfr, which is MAX_MESSAGE_SIZE bytes long.
  if (buffer == nullptr || byte_count == nullptr || *byte_count < REQUEST_HEADER_SIZE || *byte_count > MAX_MESSAGE_SIZE)
    return STATUS_INVALID_VALUE;
  uint8_t* packet = static_cast<uint8_t*>(buffer);
  std::memset(result_bfr, 0, sizeof result_bfr);
  std::memcpy(result_bfr, packet, IPC_HEADER_SIZE);

  // The header is changed in the packet itself and then copied to the work buffer. Commands whose
  // body stays the same can therefore return at once, with nothing to copy back.
  store_be32(packet + MH + offsetof(MESSAGE_HEADER, version), VERSION3);
  packet[MH + offsetof(MESSAGE_HEADER, message_options)] &= static_cast<uint8_t>(~BYPASS);
  std::memcpy(result_bfr + MH, packet + MH, sizeof(MESSAGE_HEADER));

  int32_t command = st_load_i32(packet + MH + offsetof(MESSAGE_HEADER, command));
  int32_t size = *byte_count;
  STATUS status;
  switch (command) {
    case COMMAND_QUERY:
      // Demands the full version 4 structure, since st_query_v4_v3 reads the selection without
      // length checks of its own.
      if (size < static_cast<int32_t>(sizeof(REQUEST_PACKET<QUERY_REQUEST>))) return STATUS_INVALID_VALUE;
      status = st_query_v4_v3(packet + BODY, result_bfr + BODY, &size);
      break;
    case COMMAND_MOUNT_SCRATCH:
      if (size < static_cast<int32_t>(sizeof(REQUEST_PACKET<MOUNT_SCRATCH_REQUEST>))) return STATUS_INVALID_VALUE;
      status = st_mount_scratch_v4_v3(packet + BODY, result_bfr + BODY, &size);
      break;
    case COMMAND_RECOVERY:
    case COMMAND_UNSOLICITED_EVENT:
    case COMMAND_TERMINATE:
    case COMMAND_ABORT:
    case COMMAND_LOCK_RESOURCES_AVAILABLE:
    case COMMAND_LOCK_RESOURCES_REMOVED:
    case COMMAND_INIT:
    case COMMAND_SELECT: return STATUS_INVALID_COMMAND;
    default:
      // The commands refused by name above are listed separately because a range test alone would
      // let through any that lie between first and last.
      if (command < COMMAND_FIRST || command > COMMAND_LAST) return STATUS_INVALID_COMMAND;
      // Same body in version 3; only the header changed.
      return STATUS_SUCCESS;
  }
  // The old body is still in the packet at this point; only its version and options have changed.
  if (status != STATUS_SUCCESS) return status;
  // The byte count in the IPC header has to follow the new body size, and it must be set before
  // the copy, which takes the header along.
  store_be32(result_bfr + offsetof(IPC_HEADER, byte_count), static_cast<uint32_t>(size));
  std::memcpy(packet, result_bfr, static_cast<size_t>(size));
  *byte_count = size;
  return STATUS_SUCCESS;
}

// *byte_count is only read. Each replacement code takes the same space as the one it replaces, so
// no field moves.
STATUS acs_cvt_v3_v2(void* buffer, int32_t* byte_count) {
  if (buffer == nullptr || byte_count == nullptr || *byte_count < REQUEST_HEADER_SIZE || *byte_count > MAX_MESSAGE_SIZE)
    return STATUS_INVALID_VALUE;
  uint8_t* packet = static_cast<uint8_t*>(buffer);
  int32_t size = *byte_count;
  uint8_t* body = packet + BODY;
  // Fixed-position fields are converted only where the packet holds them.
  auto holds = [&](size_t offset, size_t width) { return BODY + offset + width <= static_cast<size_t>(size); };

  store_be32(packet + MH + offsetof(MESSAGE_HEADER, version), VERSION2);
  int32_t command = st_load_i32(packet + MH + offsetof(MESSAGE_HEADER, command));
  switch (command) {
    case COMMAND_AUDIT: {
      if (holds(offsetof(AUDIT_REQUEST, cap_id), sizeof(CAPID))) st_v2_capid(body + offsetof(AUDIT_REQUEST, cap_id));
      // A width of 0 asks only whether the packet reaches the start of the list, so that the type
      // and count in front of it can be read.
      if (!holds(offsetof(AUDIT_REQUEST, identifier), 0)) return STATUS_INVALID_TYPE;
      int32_t type = st_load_i32(body + offsetof(AUDIT_REQUEST, type));
      size_t width;
      switch (type) {
        case TYPE_ACS: width = sizeof(ACS); break;
        case TYPE_LSM: width = sizeof(LSMID); break;
        case TYPE_PANEL: width = sizeof(PANELID); break;
        case TYPE_SUBPANEL: width = sizeof(SUBPANELID); break;
        case TYPE_STORAGE_SERVER:
        case TYPE_MIXED_MEDIA_INFO: return STATUS_SUCCESS;
        default: return STATUS_INVALID_TYPE;
      }
      // Panel and subpanel identifiers begin with an LSMID, so they share its converter; `width`
      // merely steps from one entry to the next.
      if (type == TYPE_ACS)
        st_v2_list(packet, size, offsetof(AUDIT_REQUEST, count), offsetof(AUDIT_REQUEST, identifier), width, st_v2_acs);
      else
        st_v2_list(packet, size, offsetof(AUDIT_REQUEST, count), offsetof(AUDIT_REQUEST, identifier), width,
                   st_v2_lsmid);
      return STATUS_SUCCESS;
    }
    case COMMAND_CANCEL:
    case COMMAND_IDLE:
    case COMMAND_START:
    case COMMAND_SET_CLEAN: return STATUS_SUCCESS;
    case COMMAND_DISMOUNT:
      // A packet too short for the drive is passed on unconverted with STATUS_SUCCESS, not
      // refused.
      if (holds(offsetof(DISMOUNT_REQUEST, drive_id), sizeof(DRIVEID)))
        st_v2_lsmid(body + offsetof(DISMOUNT_REQUEST, drive_id));
      return STATUS_SUCCESS;
    case COMMAND_EJECT:
    case COMMAND_ENTER:
      // Plain and range ejects, plain and virtual enters: the CAP only.
      static_assert(offsetof(EXT_EJECT_REQUEST, cap_id) == offsetof(EJECT_REQUEST, cap_id) &&
                    offsetof(ENTER_REQUEST, cap_id) == offsetof(EJECT_REQUEST, cap_id) &&
                    offsetof(VENTER_REQUEST, cap_id) == offsetof(EJECT_REQUEST, cap_id));
      // The CAP sits at the same offset in all four layouts, so there is no need to tell them
      // apart.
      if (holds(offsetof(EJECT_REQUEST, cap_id), sizeof(CAPID))) st_v2_capid(body + offsetof(EJECT_REQUEST, cap_id));
      return STATUS_SUCCESS;
    case COMMAND_MOUNT:
      if (holds(offsetof(MOUNT_REQUEST, count), sizeof(uint16_t)))
        st_v2_list(packet, size, offsetof(MOUNT_REQUEST, count), offsetof(MOUNT_REQUEST, drive_id), sizeof(DRIVEID),
                   st_v2_lsmid);
      return STATUS_SUCCESS;
    case COMMAND_QUERY: {
      if (!holds(offsetof(V3_QUERY_REQUEST, pad1), 0)) return STATUS_INVALID_TYPE;
      int32_t type = st_load_i32(body + offsetof(V3_QUERY_REQUEST, type));
      // `true` admits the types only a query may have, such as pools, whose wildcard is converted,
      // and volumes, which pass unchanged.
      if (!st_v2_typed_list(packet, size, type, offsetof(V3_QUERY_REQUEST, count),
                            offsetof(V3_QUERY_REQUEST, identifier), true))
        return STATUS_INVALID_TYPE;
      return STATUS_SUCCESS;
    }
    case COMMAND_VARY: {
      if (!holds(offsetof(VARY_REQUEST, identifier), 0)) return STATUS_INVALID_TYPE;
      int32_t type = st_load_i32(body + offsetof(VARY_REQUEST, type));
      // `false` limits a vary to ACS, CAP, drive, LSM and port.
      if (!st_v2_typed_list(packet, size, type, offsetof(VARY_REQUEST, count), offsetof(VARY_REQUEST, identifier),
                            false))
        return STATUS_INVALID_TYPE;
      return STATUS_SUCCESS;
    }
    case COMMAND_SET_SCRATCH:
      if (holds(offsetof(SET_SCRATCH_REQUEST, pool_id), sizeof(POOL)))
        st_v2_pool(body + offsetof(SET_SCRATCH_REQUEST, pool_id));
      return STATUS_SUCCESS;
    case COMMAND_DEFINE_POOL:
      if (holds(offsetof(DEFINE_POOL_REQUEST, count), sizeof(uint16_t)))
        st_v2_list(packet, size, offsetof(DEFINE_POOL_REQUEST, count), offsetof(DEFINE_POOL_REQUEST, pool_id),
                   sizeof(POOLID), st_v2_pool);
      return STATUS_SUCCESS;
    case COMMAND_DELETE_POOL:
      if (holds(offsetof(DELETE_POOL_REQUEST, count), sizeof(uint16_t)))
        st_v2_list(packet, size, offsetof(DELETE_POOL_REQUEST, count), offsetof(DELETE_POOL_REQUEST, pool_id),
                   sizeof(POOLID), st_v2_pool);
      return STATUS_SUCCESS;
    case COMMAND_MOUNT_SCRATCH:
      // Pool and drive list are tested separately, so a packet that ends between them still has
      // its pool converted.
      if (holds(offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id), sizeof(POOL)))
        st_v2_pool(body + offsetof(V3_MOUNT_SCRATCH_REQUEST, pool_id));
      if (holds(offsetof(V3_MOUNT_SCRATCH_REQUEST, count), sizeof(uint16_t)))
        st_v2_list(packet, size, offsetof(V3_MOUNT_SCRATCH_REQUEST, count),
                   offsetof(V3_MOUNT_SCRATCH_REQUEST, drive_id), sizeof(DRIVEID), st_v2_lsmid);
      return STATUS_SUCCESS;
    case COMMAND_UNLOCK:
    case COMMAND_LOCK:
    case COMMAND_CLEAR_LOCK:
    case COMMAND_QUERY_LOCK:
      // The length test must come first, as it guards the read of the type. Lock requests for
      // anything but drives keep their identifiers as they are.
      if (holds(offsetof(LOCK_REQUEST, identifier), 0) &&
          st_load_i32(body + offsetof(LOCK_REQUEST, type)) == TYPE_DRIVE)
        st_v2_list(packet, size, offsetof(LOCK_REQUEST, count), offsetof(LOCK_REQUEST, identifier), sizeof(DRIVEID),
                   st_v2_lsmid);
      return STATUS_SUCCESS;
    case COMMAND_SET_CAP:
      // Only the "same priority" code differs here; every other priority value is passed on
      // unchanged.
      if (holds(offsetof(SET_CAP_REQUEST, cap_priority), sizeof(CAP_PRIORITY)) &&
          static_cast<CAP_PRIORITY>(body[offsetof(SET_CAP_REQUEST, cap_priority)]) == SAME_PRIORITY)
        body[offsetof(SET_CAP_REQUEST, cap_priority)] = static_cast<uint8_t>(V2_SAME_PRIORITY);
      if (holds(offsetof(SET_CAP_REQUEST, count), sizeof(uint16_t)))
        st_v2_list(packet, size, offsetof(SET_CAP_REQUEST, count), offsetof(SET_CAP_REQUEST, cap_id), sizeof(CAPID),
                   st_v2_capid);
      return STATUS_SUCCESS;
    default:
      // RECOVERY, UNSOLICITED_EVENT, TERMINATE, ABORT, and everything outside
      // 1 to 24, which version 2 does not know.
      return STATUS_INVALID_COMMAND;
  }
}
