// Requests about the server and its settings: cancel, idle, start, scratch
// pools, CAP, cleaning and scratch attributes.
#include "acs_request_util.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "acsipc.h"

// Sends the requests that control the server and its settings. Each function has the SSI verified
// first and then submits through acs_submit_request; idle and start send no body, while the rest
// fill a value-initialised one. Functions with a list check its count, copy it and only then set
// the single fields, so a bad list ends the call with STATUS_INVALID_VALUE and nothing sent.
// Settings that take no lock pass lock id 0.
STATUS acs_cancel(SEQ_NO packet_id, REQ_ID message_id) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  CANCEL_REQUEST body{};
  // Names the request to cancel, for instance by the id that acs_response returned with its
  // acknowledgement. packet_id belongs to the cancel request itself.
  body.message_id = message_id;
  return acs_submit_request(packet_id, COMMAND_CANCEL, EXTENDED, 0, 0, &body, sizeof body);
}

STATUS acs_idle(SEQ_NO packet_id, int force) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  uint8_t options = force ? static_cast<uint8_t>(EXTENDED | FORCE) : EXTENDED;
  // Null with length 0 means that no command body is supplied; force travels in the options byte
  // alone.
  return acs_submit_request(packet_id, COMMAND_IDLE, options, 0, 0, nullptr, 0);
}

STATUS acs_start(SEQ_NO packet_id) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  return acs_submit_request(packet_id, COMMAND_START, EXTENDED, 0, 0, nullptr, 0);
}

// The water marks and attributes exist once in the body, so every pool in the list gets the same
// values. They go out as the caller gave them.
STATUS acs_define_pool(SEQ_NO packet_id, uint32_t low_water_mark, uint32_t high_water_mark, uint32_t pool_attributes,
                       const POOLID pool_id[], uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_DEFINE_POOL)) return STATUS_INVALID_VALUE;
  DEFINE_POOL_REQUEST body{};
  if (!acs_copy_list(body.pool_id, pool_id, count)) return STATUS_INVALID_VALUE;
  body.low_water_mark = low_water_mark;
  body.high_water_mark = high_water_mark;
  body.pool_attributes = pool_attributes;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_DEFINE_POOL, EXTENDED, 0, 0, &body, sizeof body);
}

// Uses the same POOLID list and checks as acs_define_pool, but has no settings to send.
STATUS acs_delete_pool(SEQ_NO packet_id, const POOLID pool_id[], uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_DELETE_POOL)) return STATUS_INVALID_VALUE;
  DELETE_POOL_REQUEST body{};
  if (!acs_copy_list(body.pool_id, pool_id, count)) return STATUS_INVALID_VALUE;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_DELETE_POOL, EXTENDED, 0, 0, &body, sizeof body);
}

// One priority and one mode apply to all the listed CAPs; giving two CAPs different modes takes
// two calls.
STATUS acs_set_cap(SEQ_NO packet_id, CAP_PRIORITY cap_priority, CAP_MODE cap_mode, const CAPID cap_id[],
                   uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_SET_CAP)) return STATUS_INVALID_VALUE;
  SET_CAP_REQUEST body{};
  if (!acs_copy_list(body.cap_id, cap_id, count)) return STATUS_INVALID_VALUE;
  body.cap_priority = cap_priority;
  body.cap_mode = cap_mode;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_SET_CAP, EXTENDED, 0, 0, &body, sizeof body);
}

// count is the number of ranges, not of volumes: a single range is sent with a count of 1 however
// many volumes it spans.
STATUS acs_set_clean(SEQ_NO packet_id, LOCKID lock_id, uint16_t max_use, const VOLRANGE volume_range[], int on,
                     uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_SET_CLEAN)) return STATUS_INVALID_VALUE;
  SET_CLEAN_REQUEST body{};
  if (!acs_copy_list(body.vol_range, volume_range, count)) return STATUS_INVALID_VALUE;
  body.max_use = max_use;
  body.count = count;
  // The flag works by absence: a non-zero on sends no extended option, and zero sends RESET to
  // take the attribute away.
  return acs_submit_request(packet_id, COMMAND_SET_CLEAN, EXTENDED, lock_id, on ? 0u : RESET, &body, sizeof body);
}

// Built like acs_set_clean, including the RESET rule for on, with a pool in place of the use
// limit. The one pool applies to every range listed.
STATUS acs_set_scratch(SEQ_NO packet_id, LOCKID lock_id, POOL pool, const VOLRANGE volume_range[], int on,
                       uint16_t count) {
  STATUS status = acs_verify_ssi_running();
  if (status != STATUS_SUCCESS) return status;
  if (!acs_check_count(count, ACS_CALLER_SET_SCRATCH)) return STATUS_INVALID_VALUE;
  SET_SCRATCH_REQUEST body{};
  if (!acs_copy_list(body.vol_range, volume_range, count)) return STATUS_INVALID_VALUE;
  body.pool_id = pool;
  body.count = count;
  return acs_submit_request(packet_id, COMMAND_SET_SCRATCH, EXTENDED, lock_id, on ? 0u : RESET, &body, sizeof body);
}
