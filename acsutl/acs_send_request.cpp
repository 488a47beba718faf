// Submission of a request: conversion down to the packet version in force,
// then the write to the SSI.
#include <cstring>

#include "acs_outstanding.h"
#include "acs_request_util.h"
#include "acsipc.h"
#include "be.h"

// Builds a version 4 request in a local buffer, converts it step by step to the packet version in
// force and writes it to the SSI. acs_submit_request assembles header, options, user id and body,
// then hands over to acs_send_request. A request is entered as outstanding only once its write has
// succeeded.
const ACS_CVT_REQUEST_FUNC cvtReqFuncs[2] = {acs_cvt_v4_v3, acs_cvt_v3_v2};

STATUS acs_send_request(void* packet, int32_t byte_count) {
  if (acs_get_packet_version() < VERSION2) return STATUS_INVALID_VERSION;
  int version = VERSION4;
  int32_t count = byte_count;
  // The version is read anew for every step; the steps end at version 2,
  // the last the table converts to.
  while (version > VERSION2 && version > acs_get_packet_version()) {
    // Version 4 picks index 0 and version 3 index 1, so with version 2 in force both converters
    // run in turn on the same packet.
    STATUS status = cvtReqFuncs[VERSION4 - version](packet, &count);
    if (status != STATUS_SUCCESS) return status;
    --version;
  }
  // Uses count, not byte_count, since a converter may have changed the length.
  if (acs_ipc_write(packet, count) != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_IPC_WRITE;
    acs_error(ACSMSG_IPC_WRITE_FAILED);
    return STATUS_IPC_FAILURE;
  }
  // Its responses are taken from now on.
  const auto* p = static_cast<const uint8_t*>(packet);
  acs_outstanding_add(load_be16(p + PACKET_PACKET_ID_OFFSET),
                      static_cast<COMMAND>(load_be32(p + PACKET_COMMAND_OFFSET)));
  return STATUS_SUCCESS;
}

STATUS acs_submit_request(uint16_t packet_id, COMMAND command, uint8_t message_options, LOCKID lock_id,
                          uint32_t extended_options, const void* body, size_t body_size, const USERID* user_id) {
  // Checked before the sum is narrowed to int32_t and before the body is copied into the fixed
  // packet buffer.
  if (body_size > static_cast<size_t>(ACS_REQUEST_BUFFER_SIZE - REQUEST_HEADER_SIZE)) return STATUS_INVALID_VALUE;
  alignas(8) uint8_t packet[ACS_REQUEST_BUFFER_SIZE];
  int32_t size = static_cast<int32_t>(REQUEST_HEADER_SIZE + body_size);
  // Clears the whole buffer, also beyond size, where a converted request can grow.
  std::memset(packet, 0, sizeof packet);
  STATUS status = acs_build_header(packet, size, packet_id, command, message_options, VERSION4, lock_id);
  if (status != STATUS_SUCCESS) return status;
  uint8_t* header = packet + offsetof(REQUEST_HEADER, message_header);
  if (extended_options != 0) {
    be<uint32_t> ext;
    ext = extended_options;
    std::memcpy(header + offsetof(MESSAGE_HEADER, extended_options), &ext, sizeof ext);
  }
  // Must follow acs_build_header, which fills in the process's own access id; only the user id
  // part is replaced.
  if (user_id != nullptr)
    std::memcpy(header + offsetof(MESSAGE_HEADER, access_id) + offsetof(ACCESSID, user_id), user_id, sizeof(USERID));
  if (body_size != 0) std::memcpy(packet + REQUEST_HEADER_SIZE, body, body_size);
  return acs_send_request(packet, size);
}

bool acs_check_count(uint16_t count, int32_t caller) {
  if (count <= MAX_ID_COUNT) return true;
  acs_caller = caller;
  acs_error(ACSMSG_COUNT_TOO_LARGE, static_cast<int>(count), MAX_ID_COUNT);
  return false;
}
