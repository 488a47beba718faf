// Lock requests: clear, lock, unlock and query locks of drives and volumes.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

namespace {

// Sends lock, unlock, clear-lock and query-lock requests for drives and volumes. The public
// functions hold no logic beyond choosing arguments: each packs its command, lock id, options,
// user and caller code into this struct and calls st_lock_request, which does all checking, body
// building and sending. A drive function passes a null volume list and a volume function a null
// drive list.
struct st_lock_args {
  COMMAND command;
  LOCKID lock_id;
  uint32_t extended_options;
  const USERID* user_id;  // replaces the header's user id when set
  int32_t caller;
};

// The type decides which list is read: TYPE_DRIVE takes drives, any other value takes volumes. The
// list that does not match is never looked at, which is why callers may pass null for it.
STATUS st_lock_request(SEQ_NO packet_id, const st_lock_args& a, TYPE type, const DRIVEID* drives, const VOLID* volumes,
                       uint16_t count, bool need_user) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, a.caller)) return STATUS_INVALID_VALUE;
  // Only the two lock functions set need_user. The others pass a null user id, which leaves the
  // header's user id in place.
  if (need_user && a.user_id == nullptr) return STATUS_INVALID_VALUE;
  LOCK_REQUEST body{};
  body.type = type;
  body.count = count;
  bool copied = type == TYPE_DRIVE ? acs_copy_list(body.identifier.drive_id, drives, count)
                                   : acs_copy_list(body.identifier.volume_id, volumes, count);
  // Nothing has been sent yet, so a list that cannot be copied is refused without a trace on the
  // SSI's side.
  if (!copied) return STATUS_INVALID_VALUE;
  return acs_submit_request(packet_id, a.command, EXTENDED, a.lock_id, a.extended_options, &body, sizeof body,
                            a.user_id);
}

}  // namespace

// A clear names no lock: lock id 0 is sent, and the listed drives alone say what to clear.
STATUS acs_clear_lock_drive(SEQ_NO packet_id, const DRIVEID drive_id[], uint16_t count) {
  return st_lock_request(packet_id, {COMMAND_CLEAR_LOCK, 0, 0, nullptr, ACS_CALLER_CLEAR_LOCK_DRIVE}, TYPE_DRIVE,
                         drive_id, nullptr, count, false);
}

STATUS acs_clear_lock_volume(SEQ_NO packet_id, const VOLID volume_id[], uint16_t count) {
  return st_lock_request(packet_id, {COMMAND_CLEAR_LOCK, 0, 0, nullptr, ACS_CALLER_CLEAR_LOCK_VOLUME}, TYPE_VOLUME,
                         nullptr, volume_id, count, false);
}

STATUS acs_lock_drive(SEQ_NO packet_id, LOCKID lock_id, const USERID* user_id, const DRIVEID drive_id[], int wait,
                      uint16_t count) {
  // Any non-zero wait sets the WAIT option; zero sends no extended option.
  return st_lock_request(packet_id, {COMMAND_LOCK, lock_id, wait ? WAIT : 0u, user_id, ACS_CALLER_LOCK_DRIVE},
                         TYPE_DRIVE, drive_id, nullptr, count, true);
}

STATUS acs_lock_volume(SEQ_NO packet_id, LOCKID lock_id, const USERID* user_id, const VOLID volume_id[], int wait,
                       uint16_t count) {
  return st_lock_request(packet_id, {COMMAND_LOCK, lock_id, wait ? WAIT : 0u, user_id, ACS_CALLER_LOCK_VOLUME},
                         TYPE_VOLUME, nullptr, volume_id, count, true);
}

// Unlike a clear, an unlock passes on the caller's lock id, but it needs no user id.
STATUS acs_unlock_drive(SEQ_NO packet_id, LOCKID lock_id, const DRIVEID drive_id[], uint16_t count) {
  return st_lock_request(packet_id, {COMMAND_UNLOCK, lock_id, 0, nullptr, ACS_CALLER_UNLOCK_DRIVE}, TYPE_DRIVE,
                         drive_id, nullptr, count, false);
}

STATUS acs_unlock_volume(SEQ_NO packet_id, LOCKID lock_id, const VOLID volume_id[], uint16_t count) {
  return st_lock_request(packet_id, {COMMAND_UNLOCK, lock_id, 0, nullptr, ACS_CALLER_UNLOCK_VOLUME}, TYPE_VOLUME,
                         nullptr, volume_id, count, false);
}

// The lock id names the lock to ask about only when no entities are listed.
STATUS acs_query_lock_drive(SEQ_NO packet_id, const DRIVEID drive_id[], LOCKID lock_id, uint16_t count) {
  // With lock_id 7, a count of 2 sends lock id 0 and the two drives, while a count of 0 passes 7
  // on.
  return st_lock_request(packet_id,
                         {COMMAND_QUERY_LOCK, count == 0 ? lock_id : LOCKID{0}, 0, nullptr,
                          ACS_CALLER_QUERY_LOCK_DRIVE},
                         TYPE_DRIVE, drive_id, nullptr, count, false);
}

STATUS acs_query_lock_volume(SEQ_NO packet_id, const VOLID volume_id[], LOCKID lock_id, uint16_t count) {
  // Follows the same rule as the drive query: a listed volume makes the caller's lock_id ignored.
  return st_lock_request(packet_id,
                         {COMMAND_QUERY_LOCK, count == 0 ? lock_id : LOCKID{0}, 0, nullptr,
                          ACS_CALLER_QUERY_LOCK_VOLUME},
                         TYPE_VOLUME, nullptr, volume_id, count, false);
}
