// Vary requests.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

namespace {

template <typename T>
STATUS st_vary(SEQ_NO packet_id, LOCKID lock_id, TYPE type, const T* list, T (&to)[MAX_ID_COUNT], VARY_REQUEST& body,
               STATE state, bool force, uint16_t count, int32_t caller) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, caller)) return STATUS_INVALID_VALUE;
  if (!acs_copy_list(to, list, count)) return STATUS_INVALID_VALUE;
  body.state = state;
  body.type = type;
  body.count = count;
  uint8_t options = force ? static_cast<uint8_t>(EXTENDED | FORCE) : EXTENDED;
  return acs_submit_request(packet_id, COMMAND_VARY, options, lock_id, 0, &body, sizeof body);
}

}  // namespace

// ACS and LSM requests take a `force` argument; the other three always pass false.
STATUS acs_vary_acs(SEQ_NO packet_id, const ACS acs[], STATE state, int force, uint16_t count) {
  VARY_REQUEST body{};
  return st_vary(packet_id, 0, TYPE_ACS, acs, body.identifier.acs_id, body, state, force != 0, count,
                 ACS_CALLER_VARY_ACS);
}

STATUS acs_vary_cap(SEQ_NO packet_id, const CAPID cap_id[], STATE state, uint16_t count) {
  VARY_REQUEST body{};
  return st_vary(packet_id, 0, TYPE_CAP, cap_id, body.identifier.cap_id, body, state, false, count,
                 ACS_CALLER_VARY_CAP);
}

// Only the drive request carries a lock id; the others pass 0.
STATUS acs_vary_drive(SEQ_NO packet_id, LOCKID lock_id, const DRIVEID drive_id[], STATE state, uint16_t count) {
  VARY_REQUEST body{};
  return st_vary(packet_id, lock_id, TYPE_DRIVE, drive_id, body.identifier.drive_id, body, state, false, count,
                 ACS_CALLER_VARY_DRIVE);
}

STATUS acs_vary_lsm(SEQ_NO packet_id, const LSMID lsm_id[], STATE state, int force, uint16_t count) {
  VARY_REQUEST body{};
  return st_vary(packet_id, 0, TYPE_LSM, lsm_id, body.identifier.lsm_id, body, state, force != 0, count,
                 ACS_CALLER_VARY_LSM);
}

STATUS acs_vary_port(SEQ_NO packet_id, const PORTID port_id[], STATE state, uint16_t count) {
  VARY_REQUEST body{};
  return st_vary(packet_id, 0, TYPE_PORT, port_id, body.identifier.port_id, body, state, false, count,
                 ACS_CALLER_VARY_PORT);
}
