// Reading one response: wait, read, convert up to version 4, classify, and
// deliver the acknowledgement or the command's result record.
#include <cstring>

#include "acs_outstanding.h"
#include "acs_query.h"
#include "acs_response_util.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "cl_deadline.h"
#include "cl_names.h"
#include "ml_log.h"

namespace {

// Receives one message and turns it into a result record for the caller. acs_response waits until
// a message arrives that comes from the SSI and answers an outstanding request, then sorts it by
// its option bits. An acknowledgement is copied out whole; an intermediate or final response goes
// to st_dispatch, which picks an unpacker by command. The unpackers here check the body's length,
// and the list where there is one, before they write to the record. Errors are reported by setting
// acs_caller and then calling acs_error, in that order.
const char* const st_name = "acs_response";

// Offsets from the start of a list element to the fields of the RESPONSE_STATUS inside it: the
// place of that structure in the element plus the place of the field in the structure.
constexpr int VOL_STATUS_AT = offsetof(VOLUME_STATUS_ELEMENT, vol_status) + offsetof(RESPONSE_STATUS, status);
constexpr int ID_STATUS_AT = offsetof(IDENTIFIER_STATUS_ELEMENT, id_status) + offsetof(RESPONSE_STATUS, status);
constexpr int VOL_IDENTIFIER_AT = offsetof(VOLUME_STATUS_ELEMENT, vol_status) + offsetof(RESPONSE_STATUS, identifier);
constexpr int ID_IDENTIFIER_AT = offsetof(IDENTIFIER_STATUS_ELEMENT, id_status) + offsetof(RESPONSE_STATUS, identifier);
// Kept as int so that sums such as first + i * VOL_SIZE stay signed, like the other body offsets.
constexpr int VOL_SIZE = sizeof(VOLUME_STATUS_ELEMENT);
constexpr int ID_SIZE = sizeof(IDENTIFIER_STATUS_ELEMENT);

// The status of the body goes to the first field of every record.
void st_status(void* record, const BODY_VIEW& body) {
  acs_putbytes(record, 0, body.at(offsetof(RESPONSE_STATUS, status)), STATUS_FIELD_SIZE);
}

// Reads the count at `count_at` and checks its list; false after logging.
bool st_list(const BODY_VIEW& body, int count_at, int first, int element_size, unsigned* count) {
  // The count can be read only once the body is known to reach past it; the list check then needs
  // that count.
  if (!acs_check_body(st_name, body, count_at + COUNT_FIELD_SIZE)) return false;
  *count = body.u16(count_at);
  // The copy loops of the callers trust this check for both the number of entries and the bytes
  // behind them. On false, count may already be set, and callers return without using it.
  return acs_check_list(st_name, "list count", body, *count, MAX_ID_COUNT, first, element_size);
}

// needed is the end of the last field used, not the size of the structure. Most callers pass the
// offset of pad, so a message that stops before the padding is still accepted.
bool st_fixed(void* record, const BODY_VIEW& body, int needed) {
  if (!acs_check_body(st_name, body, needed)) return false;
  st_status(record, body);
  return true;
}

// The copied id is that of the request the cancel was aimed at, which is separate from the req_id
// that acs_response returns.
bool st_cancel(void* record, const BODY_VIEW& body) {
  if (!st_fixed(record, body, offsetof(CANCEL_RESPONSE_BODY, pad))) return false;
  acs_putbytes(record, offsetof(CANCEL_RESPONSE, req_id), body.at(offsetof(CANCEL_RESPONSE_BODY, request)),
               sizeof(MESSAGE_ID));
  return true;
}

// Dismount and mount records have the same layout.
bool st_mount(void* record, const BODY_VIEW& body) {
  // Lets one function serve both commands using the MOUNT_RESPONSE offsets. If either record
  // changes its layout, the build stops instead of fields landing in the wrong place.
  static_assert(offsetof(DISMOUNT_RESPONSE, vol_id) == offsetof(MOUNT_RESPONSE, vol_id) &&
                offsetof(DISMOUNT_RESPONSE, drive_id) == offsetof(MOUNT_RESPONSE, drive_id));
  if (!st_fixed(record, body, offsetof(MOUNT_RESPONSE_BODY, pad))) return false;
  acs_putbytes(record, offsetof(MOUNT_RESPONSE, vol_id), body.at(offsetof(MOUNT_RESPONSE_BODY, vol_id)), sizeof(VOLID));
  acs_putbytes(record, offsetof(MOUNT_RESPONSE, drive_id), body.at(offsetof(MOUNT_RESPONSE_BODY, drive_id)),
               sizeof(DRIVEID));
  return true;
}

// Like st_mount, with the pool id as a third field in the record.
bool st_mount_scratch(void* record, const BODY_VIEW& body) {
  if (!st_fixed(record, body, offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pad))) return false;
  acs_putbytes(record, offsetof(MOUNT_SCRATCH_RESPONSE, vol_id), body.at(offsetof(MOUNT_SCRATCH_RESPONSE_BODY, vol_id)),
               sizeof(VOLID));
  acs_putbytes(record, offsetof(MOUNT_SCRATCH_RESPONSE, pool_id),
               body.at(offsetof(MOUNT_SCRATCH_RESPONSE_BODY, pool_id)), sizeof(POOLID));
  acs_putbytes(record, offsetof(MOUNT_SCRATCH_RESPONSE, drive_id),
               body.at(offsetof(MOUNT_SCRATCH_RESPONSE_BODY, drive_id)), sizeof(DRIVEID));
  return true;
}

bool st_eject(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(EJECT_RESPONSE_BODY, volume_status);
  unsigned count;
  // Must come before the memset, so that a message that fails the check leaves the caller's record
  // as it was.
  if (!st_list(body, offsetof(EJECT_RESPONSE_BODY, count), first, VOL_SIZE, &count)) return false;
  // Clears the entries behind the list as well: with a count of 3, entries from index 3 on read as
  // zeros. The caller's buffer must therefore hold a whole EJECT_RESPONSE.
  std::memset(record, 0, sizeof(EJECT_RESPONSE));
  st_status(record, body);
  acs_putbytes(record, offsetof(EJECT_RESPONSE, cap_id), body.at(offsetof(EJECT_RESPONSE_BODY, cap_id)), sizeof(CAPID));
  acs_put16(record, offsetof(EJECT_RESPONSE, count), static_cast<uint16_t>(count));
  // Splits every element into two parallel arrays: the VOLID at its start goes to vol_id and its
  // status to vol_status, both at the same index.
  acs_copy_list(record, body, count,
                {first, VOL_SIZE, 0, sizeof(VOLID), offsetof(EJECT_RESPONSE, vol_id), VOL_STATUS_AT,
                 offsetof(EJECT_RESPONSE, vol_status)});
  // The CAP each volume went to begins the element's identifier.
  for (unsigned i = 0; i < count; ++i) {
    // acs_copy_list is given only the volume and status, so the CAP needs this loop. For i = 2 it
    // reads at first + 2 * VOL_SIZE + VOL_IDENTIFIER_AT and writes the third CAPID of cap_used.
    acs_putbytes(record, offsetof(EJECT_RESPONSE, cap_used) + i * sizeof(CAPID),
                 body.at(first + static_cast<int>(i) * VOL_SIZE + VOL_IDENTIFIER_AT), sizeof(CAPID));
  }
  return true;
}

// Works as st_eject does, clearing included, but has a single CAP for the whole list and so no
// cap_used.
bool st_enter(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(ENTER_RESPONSE_BODY, volume_status);
  unsigned count;
  if (!st_list(body, offsetof(ENTER_RESPONSE_BODY, count), first, VOL_SIZE, &count)) return false;
  std::memset(record, 0, sizeof(ENTER_RESPONSE));
  st_status(record, body);
  acs_putbytes(record, offsetof(ENTER_RESPONSE, cap_id), body.at(offsetof(ENTER_RESPONSE_BODY, cap_id)), sizeof(CAPID));
  acs_put16(record, offsetof(ENTER_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, VOL_SIZE, 0, sizeof(VOLID), offsetof(ENTER_RESPONSE, vol_id), VOL_STATUS_AT,
                 offsetof(ENTER_RESPONSE, vol_status)});
  return true;
}

// The record is not cleared here, so entries from count on keep what the buffer held before.
// Readers must stop at count.
bool st_set_scratch(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status);
  unsigned count;
  if (!st_list(body, offsetof(SET_SCRATCH_RESPONSE_BODY, count), first, VOL_SIZE, &count)) return false;
  st_status(record, body);
  acs_putbytes(record, offsetof(SET_SCRATCH_RESPONSE, pool_id), body.at(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id)),
               sizeof(POOLID));
  acs_put16(record, offsetof(SET_SCRATCH_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, VOL_SIZE, 0, sizeof(VOLID), offsetof(SET_SCRATCH_RESPONSE, vol_id), VOL_STATUS_AT,
                 offsetof(SET_SCRATCH_RESPONSE, vol_status)});
  return true;
}

bool st_define_pool(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status);
  unsigned count;
  if (!st_list(body, offsetof(DEFINE_POOL_RESPONSE_BODY, count), first, ID_SIZE, &count)) return false;
  st_status(record, body);
  // One copy carries three neighbouring fields; its length is the distance from low_water_mark to
  // count in the body. This holds only while the record keeps those fields in the same order and
  // spacing.
  acs_putbytes(record, offsetof(DEFINE_POOL_RESPONSE, low_water_mark),
               body.at(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark)),  // low, high, attributes
               offsetof(DEFINE_POOL_RESPONSE_BODY, count) - offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark));
  acs_put16(record, offsetof(DEFINE_POOL_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, ID_SIZE, 0, sizeof(POOLID), offsetof(DEFINE_POOL_RESPONSE, pool_id), ID_STATUS_AT,
                 offsetof(DEFINE_POOL_RESPONSE, pool_status)});
  return true;
}

bool st_delete_pool(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(DELETE_POOL_RESPONSE_BODY, pool_status);
  unsigned count;
  // Pools come in identifier elements, hence ID_SIZE here and ID_STATUS_AT below; the VOL_
  // constants would step through the list at the wrong distance.
  if (!st_list(body, offsetof(DELETE_POOL_RESPONSE_BODY, count), first, ID_SIZE, &count)) return false;
  st_status(record, body);
  acs_put16(record, offsetof(DELETE_POOL_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, ID_SIZE, 0, sizeof(POOLID), offsetof(DELETE_POOL_RESPONSE, pool_id), ID_STATUS_AT,
                 offsetof(DELETE_POOL_RESPONSE, pool_status)});
  return true;
}

bool st_set_clean(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(SET_CLEAN_RESPONSE_BODY, volume_status);
  unsigned count;
  if (!st_list(body, offsetof(SET_CLEAN_RESPONSE_BODY, count), first, VOL_SIZE, &count)) return false;
  st_status(record, body);
  // The width is taken from the body's own max_use, so the copy follows that declaration if it
  // changes.
  acs_putbytes(record, offsetof(SET_CLEAN_RESPONSE, max_use), body.at(offsetof(SET_CLEAN_RESPONSE_BODY, max_use)),
               sizeof(SET_CLEAN_RESPONSE_BODY::max_use));
  acs_put16(record, offsetof(SET_CLEAN_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, VOL_SIZE, 0, sizeof(VOLID), offsetof(SET_CLEAN_RESPONSE, vol_id), VOL_STATUS_AT,
                 offsetof(SET_CLEAN_RESPONSE, vol_status)});
  return true;
}

bool st_set_cap(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(SET_CAP_RESPONSE_BODY, cap_status);
  unsigned count;
  if (!st_list(body, offsetof(SET_CAP_RESPONSE_BODY, count), first, ID_SIZE, &count)) return false;
  st_status(record, body);
  // Priority and mode are copied one by one, so nothing depends on their being neighbours in the
  // record.
  acs_putbytes(record, offsetof(SET_CAP_RESPONSE, cap_priority), body.at(offsetof(SET_CAP_RESPONSE_BODY, cap_priority)),
               sizeof(CAP_PRIORITY));
  acs_putbytes(record, offsetof(SET_CAP_RESPONSE, cap_mode), body.at(offsetof(SET_CAP_RESPONSE_BODY, cap_mode)),
               sizeof(CAP_MODE));
  acs_put16(record, offsetof(SET_CAP_RESPONSE, count), static_cast<uint16_t>(count));
  acs_copy_list(record, body, count,
                {first, ID_SIZE, 0, sizeof(CAPID), offsetof(SET_CAP_RESPONSE, cap_id), ID_STATUS_AT,
                 offsetof(SET_CAP_RESPONSE, cap_status)});
  return true;
}

// Lock, unlock and clear-lock: TYPE_DRIVE selects the drive record, every
// other type the volume record. Only a lock record carries the lock id and
// the identifier of a deadlocking drive or volume.
bool st_lock(void* record, const BODY_VIEW& body, const uint8_t* message, bool lock) {
  constexpr int first = offsetof(LOCK_RESPONSE_BODY, list);
  // The type has to be read before the list can be checked, because it decides the element size,
  // so its own bounds check comes first.
  if (!acs_check_body(st_name, body, offsetof(LOCK_RESPONSE_BODY, type) + TYPE_FIELD_SIZE)) return false;
  bool drives = body.i32(offsetof(LOCK_RESPONSE_BODY, type)) == TYPE_DRIVE;
  int element_size = drives ? ID_SIZE : VOL_SIZE;
  unsigned count;
  if (!st_list(body, offsetof(LOCK_RESPONSE_BODY, count), first, element_size, &count)) return false;
  // These equalities allow the shortcuts below. For an unlock of volumes, the count is written at
  // the UNLOCK_DRV_RESPONSE offset and the list at the LOCK_VOL_RESPONSE offset, and both are
  // right only because the layouts agree.
  static_assert(offsetof(LOCK_DRV_RESPONSE, count) == offsetof(LOCK_VOL_RESPONSE, count) &&
                offsetof(UNLOCK_DRV_RESPONSE, count) == offsetof(UNLOCK_VOL_RESPONSE, count) &&
                offsetof(LOCK_DRV_RESPONSE, drv_status) == offsetof(UNLOCK_DRV_RESPONSE, drv_status) &&
                offsetof(LOCK_VOL_RESPONSE, vol_status) == offsetof(UNLOCK_VOL_RESPONSE, vol_status) &&
                offsetof(CLEAR_LOCK_DRV_RESPONSE, count) == offsetof(UNLOCK_DRV_RESPONSE, count) &&
                offsetof(CLEAR_LOCK_VOL_RESPONSE, vol_status) == offsetof(UNLOCK_VOL_RESPONSE, vol_status));
  st_status(record, body);
  if (lock) {
    // The lock id comes from the message header; the body does not supply it.
    acs_putbytes(record, offsetof(LOCK_DRV_RESPONSE, lock_id), message + PKT_LOCK_ID, sizeof(LOCKID));
    acs_put16(record, offsetof(LOCK_DRV_RESPONSE, count), static_cast<uint16_t>(count));
  } else {
    acs_put16(record, offsetof(UNLOCK_DRV_RESPONSE, count), static_cast<uint16_t>(count));
  }
  // Each record entry is a structure holding id and status together, not parallel arrays, so the
  // entries are placed by hand instead of through acs_copy_list.
  for (unsigned i = 0; i < count; ++i) {
    int element = first + static_cast<int>(i) * element_size;
    if (drives) {
      long entry = offsetof(LOCK_DRV_RESPONSE, drv_status) + static_cast<long>(i) * sizeof(LO_DRV_STATUS);
      acs_putbytes(record, entry + offsetof(LO_DRV_STATUS, drive_id), body.at(element), sizeof(DRIVEID));
      acs_putbytes(record, entry + offsetof(LO_DRV_STATUS, status), body.at(element + ID_STATUS_AT), STATUS_FIELD_SIZE);
      // For unlock and clear-lock the field is left unwritten.
      if (lock) {
        acs_putbytes(record, entry + offsetof(LO_DRV_STATUS, dlocked_drive_id), body.at(element + ID_IDENTIFIER_AT),
                     sizeof(DRIVEID));
      }
    } else {
      // The same steps as for drives, with the volume element's offsets and the LO_VOL_STATUS
      // entry size.
      long entry = offsetof(LOCK_VOL_RESPONSE, vol_status) + static_cast<long>(i) * sizeof(LO_VOL_STATUS);
      acs_putbytes(record, entry + offsetof(LO_VOL_STATUS, vol_id), body.at(element), sizeof(VOLID));
      acs_putbytes(record, entry + offsetof(LO_VOL_STATUS, status), body.at(element + VOL_STATUS_AT),
                   STATUS_FIELD_SIZE);
      if (lock) {
        acs_putbytes(record, entry + offsetof(LO_VOL_STATUS, dlocked_vol_id), body.at(element + VOL_IDENTIFIER_AT),
                     sizeof(VOLID));
      }
    }
  }
  return true;
}

bool st_query_lock(void* record, const BODY_VIEW& body) {
  constexpr int first = offsetof(QUERY_LOCK_RESPONSE_BODY, list);
  if (!acs_check_body(st_name, body, offsetof(QUERY_LOCK_RESPONSE_BODY, type) + TYPE_FIELD_SIZE)) return false;
  bool drives = body.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type)) == TYPE_DRIVE;
  // Here the list holds lock-information entries, not status elements, so neither VOL_SIZE nor
  // ID_SIZE applies.
  int entry_size = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
  unsigned count;
  if (!st_list(body, offsetof(QUERY_LOCK_RESPONSE_BODY, count), first, entry_size, &count)) return false;
  // Allows the block copy below to use the drive record's offset for volumes too.
  static_assert(offsetof(QUERY_LOCK_DRV_RESPONSE, drv_info) == offsetof(QUERY_LOCK_VOL_RESPONSE, vol_info));
  st_status(record, body);
  acs_put16(record, offsetof(QUERY_LOCK_DRV_RESPONSE, count), static_cast<uint16_t>(count));
  // Entries are copied as one block of count * entry_size bytes, which relies on the body and the
  // record using the same entry layout. A count of 0 copies nothing.
  acs_putbytes(record, offsetof(QUERY_LOCK_DRV_RESPONSE, drv_info), body.at(first),
               static_cast<size_t>(count) * entry_size);
  return true;
}

// Fills the result record of the command; STATUS_PROCESS_FAILURE after the
// messages of a failed unpacking.
STATUS st_dispatch(void* record, const uint8_t* message, int byte_count, bool intermediate) {
  BODY_VIEW body(message, byte_count);
  bool ok = true;
  switch (static_cast<COMMAND>(load_be32(message + PKT_COMMAND))) {
    case COMMAND_AUDIT:
      // Audit, query and vary get the whole message, not the body view, and return from their own
      // case. The other known commands only set ok and meet at the end.
      if (intermediate ? acs_audit_int_response(record, message, byte_count) == STATUS_SUCCESS
                       : acs_audit_fin_response(record, message, byte_count) == STATUS_SUCCESS) {
        return STATUS_SUCCESS;
      }
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(intermediate ? ACSMSG_BAD_QUERY_INTERMEDIATE : ACSMSG_BAD_QUERY_FINAL);
      return STATUS_PROCESS_FAILURE;
    case COMMAND_QUERY:
      if (acs_query_response(record, message, byte_count) == STATUS_SUCCESS) return STATUS_SUCCESS;
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(ACSMSG_QUERY_RESPONSE_FAILED);
      return STATUS_PROCESS_FAILURE;
    case COMMAND_VARY:
      if (acs_vary_response(record, message, byte_count) == STATUS_SUCCESS) return STATUS_SUCCESS;
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(ACSMSG_VARY_RESPONSE_FAILED);
      return STATUS_PROCESS_FAILURE;
    case COMMAND_CANCEL: ok = st_cancel(record, body); break;
    case COMMAND_DISMOUNT:
    case COMMAND_MOUNT: ok = st_mount(record, body); break;
    case COMMAND_EJECT: ok = st_eject(record, body); break;
    case COMMAND_ENTER: ok = st_enter(record, body); break;
    case COMMAND_IDLE:
    // Nothing but the status is unpacked for these two, so a body of that size is enough.
    case COMMAND_START: ok = st_fixed(record, body, STATUS_FIELD_SIZE); break;
    case COMMAND_MOUNT_SCRATCH: ok = st_mount_scratch(record, body); break;
    case COMMAND_SET_SCRATCH: ok = st_set_scratch(record, body); break;
    case COMMAND_DEFINE_POOL: ok = st_define_pool(record, body); break;
    case COMMAND_DELETE_POOL: ok = st_delete_pool(record, body); break;
    case COMMAND_SET_CLEAN: ok = st_set_clean(record, body); break;
    case COMMAND_LOCK: ok = st_lock(record, body, message, true); break;
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: ok = st_lock(record, body, message, false); break;
    case COMMAND_QUERY_LOCK: ok = st_query_lock(record, body); break;
    case COMMAND_SET_CAP: ok = st_set_cap(record, body); break;
    default:
      // For an unknown command the record is not touched.
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(ACSMSG_BAD_RESPONSE_COMMAND);
      return STATUS_PROCESS_FAILURE;
  }
  // No message is added here, because the check that failed has already logged one.
  return ok ? STATUS_SUCCESS : STATUS_PROCESS_FAILURE;
}

// A message whose return socket is not the SSI's did not come from the
// gateway the requests went to. Only the first is logged: whoever sends
// them cannot fill the log.
void st_log_foreign_once(const uint8_t* message) {
  static bool logged = false;
  if (logged) return;
  logged = true;
  // One byte longer than the field, which may fill all its bytes without a terminator.
  char name[SOCKNAME_SIZE + 1];
  for (int i = 0; i < SOCKNAME_SIZE; ++i) {
    char c = static_cast<char>(message[PKT_RETURN_SOCKET + i]);
    // Keeps digits and zero bytes and replaces the rest, so no control character from the message
    // reaches the log. The bytes 50, newline, 1 print as 50?1, and a zero byte ends the name.
    name[i] = (c >= '0' && c <= '9') || c == '\0' ? c : '?';
  }
  name[SOCKNAME_SIZE] = '\0';
  const char* ssi = acs_get_sockname();
  ml_log_event(
      "acs_response: a message from socket \"%s\", not the SSI's socket %s; dropped (such messages are "
      "logged only once)\n",
      name, ssi != nullptr ? ssi : "(none)");
}

}  // namespace

// The buffer must hold MAX_MESSAGE_SIZE bytes whatever command is awaited, because an
// acknowledgement fills that much. STATUS_PENDING with RT_NONE means that the time ran out without
// a usable message.
STATUS acs_response(int timeout, SEQ_NO* seq_nmbr, REQ_ID* req_id, ACS_RESPONSE_TYPE* type, void* buffer) {
  if (seq_nmbr == nullptr || req_id == nullptr || type == nullptr || buffer == nullptr) return STATUS_INVALID_VALUE;

  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_RESPONSE;
    acs_error(ACSMSG_SETUP_FAILED);
    *type = RT_NONE;
    return status;
  }

  // Messages that answer no request of this process are dropped and the
  // wait goes on, within the caller's timeout.
  const CL_DEADLINE deadline = cl_deadline_in_ms(timeout < 0 ? -1 : timeout * 1000LL);
  // Cleared for every message, so that the bytes behind a message never
  // carry an earlier one.
  uint8_t message[MAX_MESSAGE_SIZE];
  int byte_count = 0;
  RESPONSE_FORM form;
  STATUS retrieval;
  for (;;) {
    // Waits only for what is left: with a timeout of 5, a message dropped after 2 seconds leaves
    // about 3.
    status = acs_select_input_ms(static_cast<long>(cl_ms_left(deadline)));
    if (status == STATUS_PENDING) {
      *type = RT_NONE;
      return STATUS_PENDING;
    }
    if (status != STATUS_SUCCESS) {
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(ACSMSG_IPC_READ_FAILED);
      *type = RT_NONE;
      return STATUS_IPC_FAILURE;
    }

    std::memset(message, 0, sizeof message);
    byte_count = 0;
    retrieval = acs_get_response(message, &byte_count, &form);
    // Only a failed read ends the call here. Any other retrieval status is kept and judged once
    // the kind of response is known.
    if (form == RESPONSE_NOT_READ) {
      acs_caller = ACS_CALLER_RESPONSE;
      acs_error(ACSMSG_IPC_READ_FAILED);
      *type = RT_NONE;
      return STATUS_IPC_FAILURE;
    }
    // The sender is tested first, so a foreign message is never matched against the outstanding
    // requests.
    if (!acs_from_ssi(message, byte_count)) {
      st_log_foreign_once(message);
    } else if (acs_outstanding_take(message, byte_count)) {
      // The only exit that goes on to unpacking; every other way out of the loop returns.
      break;
    } else {
      ml_log_event(
          "acs_response: a response to packet id %u, command %s, that no request of this process awaits; "
          "dropped\n",
          static_cast<unsigned>(load_be16(message + PKT_PACKET_ID)),
          cl_command(static_cast<COMMAND>(load_be32(message + PKT_COMMAND))));
    }
    // Without this test a steady stream of dropped messages could hold the caller past the
    // deadline, since input may be ready even with no time left.
    if (cl_deadline_passed(deadline)) {
      *type = RT_NONE;
      return STATUS_PENDING;
    }
  }

  uint8_t options = message[PKT_MESSAGE_OPTIONS];
  if (!(options & EXTENDED)) {
    acs_caller = ACS_CALLER_RESPONSE;
    acs_error(ACSMSG_EXTENDED_NOT_SET);
    return STATUS_PROCESS_FAILURE;
  }
  *seq_nmbr = load_be16(message + PKT_PACKET_ID);
  *req_id = 0;

  // Tested before ACKNOWLEDGE, so a message with both bits set counts as intermediate.
  bool intermediate = (options & INTERMEDIATE) != 0;
  if (intermediate) {
    *type = RT_INTERMEDIATE;
    // A body that could not be brought to version 4 is not unpacked as one.
    if (form == RESPONSE_UNUSABLE) return retrieval;
  } else if (options & ACKNOWLEDGE) {
    *type = RT_ACKNOWLEDGE;
    // An acknowledgement too short to hold the id is still delivered, with *req_id left at 0.
    if (byte_count >= ACK_MESSAGE_ID_OFFSET + static_cast<int>(sizeof(MESSAGE_ID))) {
      *req_id = load_be16(message + ACK_MESSAGE_ID_OFFSET);
    }
    // Copies the full array, header included, and not just byte_count bytes; the rest is zero from
    // the memset.
    std::memcpy(buffer, message, sizeof message);
    return STATUS_SUCCESS;
  } else {
    *type = RT_FINAL;
    // A status outside the final set is returned directly and the buffer stays unwritten. One
    // inside it is left for the caller to find in the record.
    if (!acs_in_final_set(retrieval)) return retrieval;
  }

  status = st_dispatch(buffer, message, byte_count, intermediate);
  if (status != STATUS_SUCCESS) return status;
  // Idle alone returns the retrieved status itself, after its record is filled. For other commands
  // STATUS_SUCCESS says only that the unpacking worked, not that the command did.
  if (static_cast<COMMAND>(load_be32(message + PKT_COMMAND)) == COMMAND_IDLE) return retrieval;
  return STATUS_SUCCESS;
}
