// Internal interface of the request side of the client API: the request
// header, submission to the SSI with conversion down to the packet version
// in force, and the converters.
#ifndef TOLMA_ACS_REQUEST_UTIL_H
#define TOLMA_ACS_REQUEST_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "defs.h"
#include "identifier.h"
#include "ipc_header.h"
#include "message_header.h"

// The process's access id, all zero at start; changed only by
// acs_set_access, copied into every request header.
extern ACCESSID global_aid;

// Clears `size` bytes of `buffer` (IPC header, message header and body) and
// fills the message header: packet_id, command, message_options, version,
// lock_id and the process's access id. extended_options stays zero.
// STATUS_SUCCESS; STATUS_INVALID_VALUE (and nothing written) when `size`
// cannot hold a REQUEST_HEADER.
STATUS acs_build_header(void* buffer, int32_t size, uint16_t packet_id, COMMAND command, uint8_t message_options,
                        int32_t version, LOCKID lock_id);

// Converts a version 4 request in place down to acs_get_packet_version()
// and writes it to the SSI. STATUS_SUCCESS; a converter's failure (nothing
// sent); STATUS_IPC_FAILURE. The buffer must be ACS_REQUEST_BUFFER_SIZE
// bytes: a converted query of 42 volumes is 2 bytes longer than its
// version 4 form.
STATUS acs_send_request(void* packet, int32_t byte_count);

// Request converters: rewrite the packet in place, one version down, and
// update *byte_count where the length changes.
typedef STATUS (*ACS_CVT_REQUEST_FUNC)(void* packet, int32_t* byte_count);
STATUS acs_cvt_v4_v3(void* buffer, int32_t* byte_count);
STATUS acs_cvt_v3_v2(void* buffer, int32_t* byte_count);
// Index 0 converts from version 4 to 3, index 1 from 3 to 2.
extern const ACS_CVT_REQUEST_FUNC cvtReqFuncs[2];

// Size of the packet buffer of every request function.
constexpr int ACS_REQUEST_BUFFER_SIZE = MAX_MESSAGE_SIZE;

// Builds and sends one request whose version 4 body is `body` (body_size
// bytes): header through acs_build_header, then extended_options, then the
// body; lock requests pass `user_id` to replace the header's user id.
// The caller has done acs_verify_ssi_running and its count check.
STATUS acs_submit_request(uint16_t packet_id, COMMAND command, uint8_t message_options, LOCKID lock_id,
                          uint32_t extended_options, const void* body, size_t body_size,
                          const USERID* user_id = nullptr);

// The count check of list requests: a count above MAX_ID_COUNT is reported
// (message 8 under `caller`) and false returned.
bool acs_check_count(uint16_t count, int32_t caller);

// Copies the first `count` records of the caller's list into a body list
// (which has room for MAX_ID_COUNT, as the count check guarantees). False
// for a null list with a non-zero count.
template <typename T>
bool acs_copy_list(T* to, const T* from, uint16_t count) {
  if (count == 0) return true;
  if (from == nullptr || count > MAX_ID_COUNT) return false;
  std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(T));
  return true;
}

#endif
