// Up-conversion of a response from packet version 3 to version 4. Only the
// query bodies change their layout; the other bodies are rebuilt field by
// field (or left as they are) behind the raised version number.
#include <cstring>

#include "acs_query.h"
#include "acs_response_util.h"
#include "acs_responses_v2v3.h"
#include "ml_log.h"

namespace {

// Builds the converted message in the static buffer st_work and copies it over the caller's buffer
// at the end. acs_cvt_v3_v4 clears st_work, copies the headers and response status, and then lets
// the command decide which body fields follow; st_query translates entries whose layout differs.
// The helpers read through `in` and write through `out`, and report the new length, which goes
// into the header and *byte_count only on success. All calls share st_work, so two conversions
// must not run at the same time. For a version 2 message, acs_get_response runs acs_cvt_v2_v3 on
// the same buffer first.
const char* const st_name = "acs_cvt_v3_v4";

// The version 4 message is built here and copied back only when the whole
// conversion succeeded.
uint8_t st_work[MAX_MESSAGE_SIZE];

constexpr int QUERY_FIRST = offsetof(QUERY_RESPONSE_BODY, data.list.entries);   // 48 in both versions
constexpr int QUERY_COUNT_AT = offsetof(QUERY_RESPONSE_BODY, data.list.count);  // 44 in both versions
// The constants serve both for reading version 3 and for writing version 4, which is right only
// while the offsets agree; a layout change then stops the build.
static_assert(QUERY_FIRST == offsetof(QUERY_RESPONSE_BODY_V3, entries) &&
              QUERY_COUNT_AT == offsetof(QUERY_RESPONSE_BODY_V3, count));

// The converter reads the received body and writes the work body.
struct st_bodies {
  BODY_VIEW in;
  // Points at the body inside st_work, so body offsets mean the same on both sides.
  uint8_t* out;
};

// The target offset comes before the source offset. Nothing is checked here: callers must have
// made sure that both ranges fit. Source and target are separate buffers, so memcpy is allowed and
// entries can change size without overwriting ones still to be read.
void st_copy(const st_bodies& b, int to, int from, size_t size) { std::memcpy(b.out + to, b.in.at(from), size); }

// A version 3 drive entry at `from` becomes a QU_DRIVE_STATUS at `to`.
void st_drive(const st_bodies& b, int to, int from) {
  st_copy(b, to + offsetof(QU_DRIVE_STATUS, drive_id), from + offsetof(QU_DRV_STATUS_V3, drive_id), sizeof(DRIVEID));
  st_copy(b, to + offsetof(QU_DRIVE_STATUS, state), from + offsetof(QU_DRV_STATUS_V3, state),
          sizeof(QU_DRIVE_STATUS::state));
  st_copy(b, to + offsetof(QU_DRIVE_STATUS, vol_id), from + offsetof(QU_DRV_STATUS_V3, vol_id), sizeof(VOLID));
  // The drive type is not taken from the version 3 entry; it is set to 0.
  b.out[to + offsetof(QU_DRIVE_STATUS, drive_type)] = 0;
  st_copy(b, to + offsetof(QU_DRIVE_STATUS, status), from + offsetof(QU_DRV_STATUS_V3, status),
          sizeof(QU_DRIVE_STATUS::status));
}

// Copies `count` elements of `size` bytes from `first` unchanged, with the
// count at `count_at` and the fields from `fixed_from` up to the count.
// The new message ends behind the last element.
bool st_list_unchanged(const st_bodies& b, int fixed_from, int count_at, int first, int size, int* byte_count) {
  if (!acs_check_body(st_name, b.in, count_at + COUNT_FIELD_SIZE)) return false;
  unsigned count = b.in.u16(count_at);
  // Input and output elements have the same size, so this is how many fit behind `first` in a full
  // body. The division rounds down: 100 bytes left and elements of 24 bytes would give 4.
  long capacity = (MAX_RESPONSE_BODY_SIZE - first) / size;
  // Unlike the version 2 step, a count that is too large is refused, not cut.
  if (!acs_check_list(st_name, "list count", b.in, count, capacity, first, size)) return false;
  // Needs fixed_from <= count_at, or the length would wrap around. The response status in front of
  // it was copied with the headers, and any gap between the count and `first` stays zero.
  st_copy(b, fixed_from, fixed_from, count_at + COUNT_FIELD_SIZE - fixed_from);
  st_copy(b, first, first, static_cast<size_t>(count) * size);
  *byte_count = PKT_BODY + first + static_cast<int>(count) * size;
  return true;
}

// Mount and scratch-mount entries: the header fields up to the drive list
// stay, the drive entries are rearranged.
bool st_mount_entries(const st_bodies& b, unsigned count, int in_size, int out_size, int drive_count_at,
                      int drives_at) {
  for (unsigned i = 0; i < count; ++i) {
    // Entry i starts at a different place on each side when the sizes differ: entry 1 is read at
    // 48 + in_size and written at 48 + out_size.
    int from = QUERY_FIRST + static_cast<int>(i) * in_size;
    int to = QUERY_FIRST + static_cast<int>(i) * out_size;
    // Readable because st_query has already checked that `count` entries of in_size bytes lie
    // inside the message.
    unsigned drives = b.in.u16(from + drive_count_at);
    // One entry with too many drives fails the whole response. The limit keeps the loop below
    // within the drive list of its entry.
    if (!acs_check_count(st_name, "drive count", drives, MAX_QU_DRIVES)) return false;
    // Copies everything in front of the drive list, the drive count included. List places beyond
    // that count stay zero in the work buffer.
    st_copy(b, to, from, drives_at);
    for (unsigned j = 0; j < drives; ++j) {
      // One offset serves both sides, with sizeof(QU_DRIVE_STATUS) as the step, so a version 3
      // drive entry must have that same size; only its fields are ordered differently.
      int offset = drives_at + static_cast<int>(j) * static_cast<int>(sizeof(QU_DRIVE_STATUS));
      st_drive(b, to + offset, from + offset);
    }
  }
  return true;
}

STATUS st_query(const st_bodies& b, int* byte_count) {
  constexpr int type_at = offsetof(QUERY_RESPONSE_BODY, type);
  // Reaching to the end of the count, this check covers the type field too, which lies before it.
  if (!acs_check_body(st_name, b.in, QUERY_COUNT_AT + COUNT_FIELD_SIZE)) return STATUS_PROCESS_FAILURE;
  st_copy(b, type_at, type_at, TYPE_FIELD_SIZE);
  TYPE type = static_cast<TYPE>(b.in.i32(type_at));
  int in_size = 0;
  int out_size = 0;
  switch (type) {
    // Types with equal sizes on both sides are copied whole by the default case of the loop below.
    // A type given two different structures needs its own case there or, for the mount types,
    // st_mount_entries.
    case TYPE_ACS: in_size = out_size = sizeof(QU_ACS_STATUS); break;
    case TYPE_LSM: in_size = out_size = sizeof(QU_LSM_STATUS); break;
    case TYPE_CAP: in_size = out_size = sizeof(QU_CAP_STATUS); break;
    case TYPE_PORT: in_size = out_size = sizeof(QU_PORT_STATUS); break;
    case TYPE_KOSAN_REQUEST: in_size = out_size = sizeof(QU_REQ_STATUS); break;
    case TYPE_POOL: in_size = out_size = sizeof(QU_POOL_STATUS); break;
    case TYPE_DRIVE: in_size = sizeof(QU_DRV_STATUS_V3), out_size = sizeof(QU_DRIVE_STATUS); break;
    case TYPE_MOUNT: in_size = sizeof(QU_MNT_STATUS_V3), out_size = sizeof(QU_MOUNT_STATUS); break;
    case TYPE_VOLUME: in_size = sizeof(QU_VOL_STATUS_V3), out_size = sizeof(QU_VOL_STATUS); break;
    case TYPE_SCRATCH: in_size = sizeof(QU_SCR_STATUS_V3), out_size = sizeof(QU_SCRATCH_STATUS); break;
    case TYPE_MOUNT_SCRATCH: in_size = sizeof(QU_MSC_STATUS_V3), out_size = sizeof(QU_MSC_STATUS); break;
    case TYPE_CLEAN: in_size = sizeof(QU_CLN_STATUS_V3), out_size = sizeof(QU_CLEAN_STATUS); break;
    case TYPE_STORAGE_SERVER: {
      // The count disappears: the server entry moves from 48 to 44.
      constexpr int to = offsetof(QUERY_RESPONSE_BODY, data.server_status);
      // The earlier check ended at the count, so the entry itself has to be checked before it is
      // copied.
      if (!acs_check_body(st_name, b.in, QUERY_FIRST + sizeof(QU_SRV_STATUS))) return STATUS_PROCESS_FAILURE;
      // The entry lands where the count was, so the message ends 4 bytes earlier than a version 3
      // message that ends with this entry.
      st_copy(b, to, QUERY_FIRST, sizeof(QU_SRV_STATUS));
      *byte_count = PKT_BODY + to + static_cast<int>(sizeof(QU_SRV_STATUS));
      return STATUS_SUCCESS;
    }
    default: return STATUS_INVALID_TYPE;
  }

  unsigned count = b.in.u16(QUERY_COUNT_AT);
  // As many as the version 4 message can hold, all inside the received one.
  if (!acs_check_list(st_name, "query count", b.in, count, QU_MAX_ENTRY_BYTES / out_size, QUERY_FIRST, in_size)) {
    return STATUS_PROCESS_FAILURE;
  }
  st_copy(b, QUERY_COUNT_AT, QUERY_COUNT_AT, COUNT_FIELD_SIZE);
  // The two mount types skip this loop, since their entries hold a nested drive list;
  // st_mount_entries handles them afterwards.
  for (unsigned i = 0; i < count && type != TYPE_MOUNT && type != TYPE_MOUNT_SCRATCH; ++i) {
    int from = QUERY_FIRST + static_cast<int>(i) * in_size;
    int to = QUERY_FIRST + static_cast<int>(i) * out_size;
    switch (type) {
      case TYPE_DRIVE: st_drive(b, to, from); break;
      case TYPE_VOLUME: {
        st_copy(b, to + offsetof(QU_VOL_STATUS, vol_id), from + offsetof(QU_VOL_STATUS_V3, vol_id), sizeof(VOLID));
        // Version 4 has a media type here that is not filled from the version 3 entry, so it is
        // set to 0. The scratch and clean entries below do the same.
        b.out[to + offsetof(QU_VOL_STATUS, media_type)] = 0;
        st_copy(b, to + offsetof(QU_VOL_STATUS, location_type), from + offsetof(QU_VOL_STATUS_V3, location_type),
                sizeof(QU_VOL_STATUS::location_type));
        // The location holds either a cell or a drive, and location_type tells which. Any type
        // other than LOCATION_CELL is copied as a DRIVEID; the bytes of the location that are not
        // copied stay zero.
        bool cell = b.in.i32(from + offsetof(QU_VOL_STATUS_V3, location_type)) == LOCATION_CELL;
        st_copy(b, to + offsetof(QU_VOL_STATUS, location), from + offsetof(QU_VOL_STATUS_V3, location),
                cell ? sizeof(CELLID) : sizeof(DRIVEID));
        st_copy(b, to + offsetof(QU_VOL_STATUS, status), from + offsetof(QU_VOL_STATUS_V3, status),
                sizeof(QU_VOL_STATUS::status));
        break;
      }
      case TYPE_SCRATCH:
        st_copy(b, to + offsetof(QU_SCRATCH_STATUS, vol_id), from + offsetof(QU_SCR_STATUS_V3, vol_id), sizeof(VOLID));
        b.out[to + offsetof(QU_SCRATCH_STATUS, media_type)] = 0;
        st_copy(b, to + offsetof(QU_SCRATCH_STATUS, home_location), from + offsetof(QU_SCR_STATUS_V3, home_location),
                sizeof(CELLID));
        st_copy(b, to + offsetof(QU_SCRATCH_STATUS, pool_id), from + offsetof(QU_SCR_STATUS_V3, pool_id),
                sizeof(QU_SCRATCH_STATUS::pool_id));
        st_copy(b, to + offsetof(QU_SCRATCH_STATUS, status), from + offsetof(QU_SCR_STATUS_V3, status),
                sizeof(QU_SCRATCH_STATUS::status));
        break;
      case TYPE_CLEAN:
        st_copy(b, to + offsetof(QU_CLEAN_STATUS, vol_id), from + offsetof(QU_CLN_STATUS_V3, vol_id), sizeof(VOLID));
        b.out[to + offsetof(QU_CLEAN_STATUS, media_type)] = 0;
        st_copy(b, to + offsetof(QU_CLEAN_STATUS, home_location), from + offsetof(QU_CLN_STATUS_V3, home_location),
                sizeof(CELLID));
        st_copy(b, to + offsetof(QU_CLEAN_STATUS, max_use), from + offsetof(QU_CLN_STATUS_V3, max_use),
                sizeof(QU_CLEAN_STATUS::max_use));
        st_copy(b, to + offsetof(QU_CLEAN_STATUS, cur_use), from + offsetof(QU_CLN_STATUS_V3, cur_use),
                sizeof(QU_CLEAN_STATUS::cur_use));
        st_copy(b, to + offsetof(QU_CLEAN_STATUS, status), from + offsetof(QU_CLN_STATUS_V3, status),
                sizeof(QU_CLEAN_STATUS::status));
        break;
      default:  // same layout in both versions
        st_copy(b, to, from, in_size);
        break;
    }
  }
  // The length is set only after this step, so a bad drive count leaves it alone.
  if (type == TYPE_MOUNT && !st_mount_entries(b, count, in_size, out_size, offsetof(QU_MNT_STATUS_V3, drive_count),
                                              offsetof(QU_MNT_STATUS_V3, drive_list))) {
    return STATUS_PROCESS_FAILURE;
  }
  if (type == TYPE_MOUNT_SCRATCH &&
      !st_mount_entries(b, count, in_size, out_size, offsetof(QU_MSC_STATUS_V3, drive_count),
                        offsetof(QU_MSC_STATUS_V3, drive_list))) {
    return STATUS_PROCESS_FAILURE;
  }
  *byte_count = PKT_BODY + QUERY_FIRST + static_cast<int>(count) * out_size;
  return STATUS_SUCCESS;
}

}  // namespace

// On success the buffer holds version 4 and *byte_count its length. On failure *byte_count and the
// body stay as received, though the version number may already be raised.
STATUS acs_cvt_v3_v4(void* buffer, int* byte_count) {
  uint8_t* message = static_cast<uint8_t*>(buffer);
  if (*byte_count < 0 || *byte_count > MAX_MESSAGE_SIZE) {
    ml_log_event("%s: byte count %d outside the message buffer, response refused\n", st_name, *byte_count);
    return STATUS_PROCESS_FAILURE;
  }
  // Clears what an earlier conversion left behind. The code below relies on it: padding and fields
  // that are not copied go out as zeros.
  std::memset(st_work, 0, sizeof st_work);
  // Must come before the copies into st_work, which take the version number from the caller's
  // buffer.
  store_be32(message + PKT_VERSION, VERSION4);
  // IPC header, message header (now version 4) and response status, as far
  // as the message holds them.
  int head = *byte_count < PKT_BODY + static_cast<int>(sizeof(RESPONSE_STATUS))
                 ? *byte_count
                 : PKT_BODY + static_cast<int>(sizeof(RESPONSE_STATUS));
  // A message shorter than the headers and status is copied only as far as it goes, so no bytes
  // behind its end are read.
  if (head > 0) std::memcpy(st_work, message, static_cast<size_t>(head));
  uint8_t options = message[PKT_MESSAGE_OPTIONS];
  // An acknowledgement stays in the caller's buffer with its length unchanged; the copy in st_work
  // is dropped.
  if (options & ACKNOWLEDGE) return STATUS_SUCCESS;

  st_bodies b{BODY_VIEW(message, *byte_count), st_work + PKT_BODY};
  // Starts as the received length. The list and query helpers replace it; the mount cases and a
  // final audit keep it.
  int new_count = *byte_count;
  STATUS result = STATUS_SUCCESS;
  switch (static_cast<COMMAND>(load_be32(message + PKT_COMMAND))) {
    case COMMAND_AUDIT:
      if (options & INTERMEDIATE) {
        if (!st_list_unchanged(b, offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id),
                               offsetof(EJECT_ENTER_RESPONSE_BODY, count),

                               offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status), sizeof(VOLUME_STATUS_ELEMENT),
                               &new_count)) {
          result = STATUS_PROCESS_FAILURE;
        }
      } else {
        // A final audit needs no rearranging and is copied whole, so the shared copy back at the
        // end also works for it.
        std::memcpy(st_work, message, static_cast<size_t>(*byte_count));
      }
      break;
    case COMMAND_ENTER:
      if (!st_list_unchanged(b, offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), offsetof(EJECT_ENTER_RESPONSE_BODY, count),
                             offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status), sizeof(VOLUME_STATUS_ELEMENT),
                             &new_count)) {
        result = STATUS_PROCESS_FAILURE;
      }
      break;
    case COMMAND_MOUNT:
      // Checking up to `pad` asks for the real fields only, so a message without the trailing
      // padding is accepted.
      if (!acs_check_body(st_name, b.in, offsetof(MOUNT_RESPONSE_BODY, pad))) {
        result = STATUS_PROCESS_FAILURE;
        break;
      }
      // Only these two fields follow the response status. As the length is kept, whatever came
      // behind them is replaced by zeros.
      st_copy(b, offsetof(MOUNT_RESPONSE_BODY, vol_id), offsetof(MOUNT_RESPONSE_BODY, vol_id), sizeof(VOLID));
      st_copy(b, offsetof(MOUNT_RESPONSE_BODY, drive_id), offsetof(MOUNT_RESPONSE_BODY, drive_id), sizeof(DRIVEID));
      break;
    case COMMAND_MOUNT_SCRATCH:
      if (!acs_check_body(st_name, b.in, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pad))) {
        result = STATUS_PROCESS_FAILURE;
        break;
      }
      st_copy(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id), offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id),
              sizeof(POOLID));
      st_copy(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id), offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id),
              sizeof(DRIVEID));
      st_copy(b, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, vol_id), offsetof(MOUNT_SCRATCH_RESPONSE_BODY, vol_id),
              sizeof(VOLID));
      break;
    case COMMAND_VARY: {
      // The type is read before the list helper runs its own check, so the fixed part is checked
      // here first.
      if (!acs_check_body(st_name, b.in, offsetof(VARY_RESPONSE_BODY, count) + COUNT_FIELD_SIZE)) {
        result = STATUS_PROCESS_FAILURE;
        break;
      }
      TYPE type = static_cast<TYPE>(b.in.i32(offsetof(VARY_RESPONSE_BODY, type)));
      // The type is checked here so that a wrong one gives STATUS_INVALID_TYPE, not the general
      // failure of a malformed list.
      if (type != TYPE_ACS && type != TYPE_CAP && type != TYPE_DRIVE && type != TYPE_LSM && type != TYPE_PORT) {
        result = STATUS_INVALID_TYPE;
      } else if (!st_list_unchanged(b, offsetof(VARY_RESPONSE_BODY, state), offsetof(VARY_RESPONSE_BODY, count),
                                    offsetof(VARY_RESPONSE_BODY, id_status), sizeof(IDENTIFIER_STATUS_ELEMENT),
                                    &new_count)) {
        result = STATUS_PROCESS_FAILURE;
      }
      break;
    }
    case COMMAND_QUERY: result = st_query(b, &new_count); break;
    // Eject ends here too, although enter is rebuilt above. A command this switch does not name is
    // accepted, whereas acs_cvt_v2_v3 refuses one it does not know.
    default:
      // Laid out alike in both versions: the caller's buffer, carrying
      // version 4, is the result.
      return STATUS_SUCCESS;
  }
  // Leaving before the copy back keeps a half-built body out of the caller's buffer.
  if (result != STATUS_SUCCESS) return result;
  // The IPC header tells the new length too.
  store_be32(st_work + PKT_BYTE_COUNT, static_cast<uint32_t>(new_count));
  // Comes after the new length is stored in st_work, so that the copied header agrees with
  // *byte_count.
  std::memcpy(message, st_work, static_cast<size_t>(new_count));
  *byte_count = new_count;
  return STATUS_SUCCESS;
}
