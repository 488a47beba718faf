// Reading one response and bringing it up to packet version 4.
#include "acs_response_util.h"
#include "acsipc.h"
#include "cl_ipc.h"
#include "ml_log.h"

ACS_CVT_RESP_FUNC const cvtRespFuncs[2] = {acs_cvt_v2_v3, acs_cvt_v3_v4};

STATUS acs_ipc_read(void* buffer, int* byte_count) {
  if (acs_transport_read(buffer, byte_count) != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_IPC_READ;
    acs_error(ACSMSG_IPC_READ_FAILED);
    return STATUS_IPC_FAILURE;
  }
  return STATUS_SUCCESS;
}

STATUS acs_get_response(void* buffer, int* byte_count, RESPONSE_FORM* form) {
  RESPONSE_FORM unused;
  if (form == nullptr) form = &unused;
  *form = RESPONSE_NOT_READ;
  if (acs_ipc_read(buffer, byte_count) != STATUS_SUCCESS) {
    acs_caller = ACS_CALLER_IPC_READ;
    acs_error(ACSMSG_IPC_READ_FAILED);
    return STATUS_IPC_FAILURE;
  }
  const uint8_t* message = static_cast<const uint8_t*>(buffer);
  *form = RESPONSE_UNUSABLE;
  // The IPC layer guarantees 56 to 4096 bytes; the headers and the status
  // must be there before any of them is read.
  if (*byte_count < MIN_RESPONSE_SIZE || *byte_count > MAX_MESSAGE_SIZE) {
    // An acknowledgement is handed over as it came, so it is not refused.
    bool acknowledge = *byte_count > PKT_MESSAGE_OPTIONS && (message[PKT_MESSAGE_OPTIONS] & ACKNOWLEDGE);
    if (!acknowledge) {
      ml_log_event("acs_get_response: message of %d bytes is too short for its body, response refused\n", *byte_count);
    }
    return STATUS_PROCESS_FAILURE;
  }
  int32_t version = static_cast<int32_t>(load_be32(message + PKT_VERSION));
  if (version > VERSION4 || version < VERSION2) return STATUS_INVALID_VERSION;
  STATUS result = static_cast<STATUS>(load_be32(message + PKT_STATUS));
  if (!acs_in_retrieval_set(result)) {
    *form = version == VERSION4 ? RESPONSE_VERSION4 : RESPONSE_UNCONVERTED;
    return result;
  }
  for (int v = version; v <= VERSION3; ++v) {
    STATUS converted = cvtRespFuncs[v - VERSION2](buffer, byte_count);
    if (converted != STATUS_SUCCESS) return converted;
    result = STATUS_SUCCESS;
  }
  *form = RESPONSE_VERSION4;
  return result;
}
