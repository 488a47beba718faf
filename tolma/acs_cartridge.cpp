// Requests that move cartridges: mount, scratch mount, dismount, eject,
// range eject, enter and virtual enter.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

// Builds and sends the requests that move cartridges. Each function has the SSI verified, fills a
// value-initialised body on the stack and passes it to acs_submit_request with the command, option
// bits and lock id. Functions that take a list also put its count through acs_check_count and copy
// it with acs_copy_list, so a refused argument sends nothing. The full body size is sent whatever
// the count, and only the first count entries carry data.
STATUS acs_mount(SEQ_NO packet_id, LOCKID lock_id, VOLID volume_id, DRIVEID drive_id, int readonly, int bypass) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  uint8_t options = EXTENDED;
  if (readonly) options |= READONLY;
  if (bypass) options |= BYPASS;
  MOUNT_REQUEST body{};
  body.volume_id = volume_id;
  // The body holds an array of drives with a count; a mount names one drive, so count is 1 and
  // only entry 0 is filled.
  body.count = 1;
  body.drive_id[0] = drive_id;
  return acs_submit_request(packet_id, COMMAND_MOUNT, options, lock_id, 0, &body, sizeof body);
}

// No volume is named here: the pool and media type go out in its place.
STATUS acs_mount_scratch(SEQ_NO packet_id, LOCKID lock_id, POOL pool, DRIVEID drive_id, MEDIA_TYPE media_type) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  MOUNT_SCRATCH_REQUEST body{};
  body.pool_id = pool;
  body.media_type = media_type;
  body.count = 1;
  body.drive_id[0] = drive_id;
  return acs_submit_request(packet_id, COMMAND_MOUNT_SCRATCH, EXTENDED, lock_id, 0, &body, sizeof body);
}

STATUS acs_dismount(SEQ_NO packet_id, LOCKID lock_id, VOLID volume_id, DRIVEID drive_id, int force) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  DISMOUNT_REQUEST body{};
  body.volume_id = volume_id;
  body.drive_id = drive_id;
  // EXTENDED | FORCE is computed as int, so the cast brings it back to the width of the options
  // byte.
  uint8_t options = force ? static_cast<uint8_t>(EXTENDED | FORCE) : EXTENDED;
  return acs_submit_request(packet_id, COMMAND_DISMOUNT, options, lock_id, 0, &body, sizeof body);
}

STATUS acs_eject(SEQ_NO packet_id, LOCKID lock_id, const CAPID* cap_id, uint16_t count, const VOLID volume_id[]) {
  // The count is checked before the set-up: a refused eject creates no
  // socket.
  if (!acs_check_count(count, ACS_CALLER_EJECT)) return STATUS_INVALID_VALUE;
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  EJECT_REQUEST body{};
  // A null cap_id is caught before the copy and before it is dereferenced below.
  if (cap_id == nullptr || !acs_copy_list(body.volume_id, volume_id, count)) return STATUS_INVALID_VALUE;
  body.cap_id = *cap_id;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_EJECT, EXTENDED, lock_id, 0, &body, sizeof body);
}

// Sends the same command as acs_eject. RANGE in the extended options sets the two apart, so the
// flag and the body type must change together.
STATUS acs_xeject(SEQ_NO packet_id, LOCKID lock_id, const CAPID* cap_id, const VOLRANGE volume_range[],
                  uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  // Checked after the set-up, unlike in acs_eject: if both would fail, the caller gets the
  // set-up's status.
  if (!acs_check_count(count, ACS_CALLER_XEJECT)) return STATUS_INVALID_VALUE;
  EXT_EJECT_REQUEST body{};
  if (cap_id == nullptr || !acs_copy_list(body.volume_range, volume_range, count)) return STATUS_INVALID_VALUE;
  body.cap_id = *cap_id;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_EJECT, EXTENDED, lock_id, RANGE, &body, sizeof body);
}

STATUS acs_enter(SEQ_NO packet_id, const CAPID* cap_id, int continuous) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (cap_id == nullptr) return STATUS_INVALID_VALUE;
  ENTER_REQUEST body{};
  body.cap_id = *cap_id;
  status = acs_submit_request(packet_id, COMMAND_ENTER, EXTENDED, 0, continuous ? CONTINUOUS : 0u, &body, sizeof body);
  // Every submit failure becomes STATUS_IPC_FAILURE, while a failed set-up keeps its own status.
  return status == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_IPC_FAILURE;
}

STATUS acs_venter(SEQ_NO packet_id, const CAPID* cap_id, uint16_t count, const VOLID volume_id[]) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_VENTER)) return STATUS_INVALID_VALUE;
  VENTER_REQUEST body{};
  if (cap_id == nullptr || !acs_copy_list(body.volume_id, volume_id, count)) return STATUS_INVALID_VALUE;
  body.cap_id = *cap_id;
  body.count = count;
  // Shares COMMAND_ENTER with acs_enter; VIRTUAL and the volume list make the difference.
  return acs_submit_request(packet_id, COMMAND_ENTER, EXTENDED, 0, VIRTUAL, &body, sizeof body);
}
