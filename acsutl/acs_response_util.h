// Internal interface of the response side: waiting for and reading a
// response, the up-conversion chain, the unpackers, and the bounded view
// through which every unpacker and converter reads a received body.
#ifndef TOLMA_ACS_RESPONSE_UTIL_H
#define TOLMA_ACS_RESPONSE_UTIL_H

#include <cstdint>
#include <cstring>

#include "acs_responses.h"
#include "be.h"
#include "byte_view.h"
#include "defs.h"

// Packet offsets of the message header fields the response side reads.
constexpr int PKT_BYTE_COUNT = offsetof(REQUEST_HEADER, ipc_header.byte_count);
constexpr int PKT_RETURN_SOCKET = offsetof(REQUEST_HEADER, ipc_header.return_socket);
constexpr int PKT_PACKET_ID = PACKET_PACKET_ID_OFFSET;
constexpr int PKT_COMMAND = PACKET_COMMAND_OFFSET;
constexpr int PKT_MESSAGE_OPTIONS = PACKET_MESSAGE_OPTIONS_OFFSET;
constexpr int PKT_VERSION = PACKET_VERSION_OFFSET;
constexpr int PKT_LOCK_ID = PACKET_LOCK_ID_OFFSET;
constexpr int PKT_BODY = RESPONSE_BODY_OFFSET;
constexpr int PKT_STATUS = RESPONSE_BODY_OFFSET;

// Widths of the fields the readers check before they read them.
constexpr int STATUS_FIELD_SIZE = sizeof(STATUS);
constexpr int TYPE_FIELD_SIZE = sizeof(TYPE);
constexpr int COUNT_FIELD_SIZE = sizeof(uint16_t);  // the count of every list

// The shortest message the response side accepts: both headers and the
// status of the response.
constexpr int MIN_RESPONSE_SIZE = PKT_STATUS + STATUS_FIELD_SIZE;

// The body of a received message, bounded by the message's byte count.
// Readers check has() (or one of the acs_check_* helpers) before they follow
// a count, so that a refusal is logged; the accessors read through the
// checked view and give zero for a field outside the body.
struct BODY_VIEW {
  const uint8_t* body;  // packet offset 224 of the message
  int length;           // body bytes inside the message, never negative

  BODY_VIEW(const void* message, int byte_count)
      : body(static_cast<const uint8_t*>(message) + PKT_BODY),
        length(byte_count > PKT_BODY ? byte_count - PKT_BODY : 0) {}

  bool has(long offset, long size) const { return offset >= 0 && size >= 0 && offset + size <= length; }
  byte_view view() const { return byte_view(body, static_cast<std::size_t>(length)); }
  int8_t i8(int offset) const { return offset < 0 ? 0 : view().i8(static_cast<std::size_t>(offset)); }
  uint16_t u16(int offset) const { return offset < 0 ? 0 : view().u16(static_cast<std::size_t>(offset)); }
  int32_t i32(int offset) const { return offset < 0 ? 0 : view().i32(static_cast<std::size_t>(offset)); }
  // The address of a field that has() found inside the body.
  const uint8_t* at(int offset) const { return body + offset; }
};

// The checks every unpacker and converter makes before it follows a count
// or reads a field. On failure each logs one line through ml_log_event,
// "<function>: ..., response refused", and returns false; the caller then
// returns STATUS_PROCESS_FAILURE.
//
// The body must hold `size` bytes from its start.
bool acs_check_body(const char* function, const BODY_VIEW& body, long size);
// `count` (named `what` in the log line) may not exceed `capacity`.
bool acs_check_count(const char* function, const char* what, unsigned count, long capacity);
// acs_check_count, then `count` entries of `entry_size` bytes from body
// offset `first` must lie inside the message.
bool acs_check_list(const char* function, const char* what, const BODY_VIEW& body, unsigned count, long capacity,
                    long first, long entry_size);

// Status sets of the response side.
bool acs_in_retrieval_set(STATUS status);
bool acs_in_final_set(STATUS status);

// Waits for input on the own socket: STATUS_SUCCESS, STATUS_PENDING (timeout)
// or STATUS_IPC_FAILURE. A negative timeout waits without limit.
STATUS acs_select_input(int timeout);
// The same wait in milliseconds (negative: no limit).
STATUS acs_select_input_ms(long timeout_ms);

// Reads one message into `buffer` (4096 bytes): STATUS_SUCCESS, or
// STATUS_IPC_FAILURE after message 2 under acs_ipc_read.
STATUS acs_ipc_read(void* buffer, int* byte_count);
// The read of the transport in force (acs_transport.h), without logging.
STATUS acs_transport_read(void* buffer, int* byte_count);

// What acs_get_response left in the buffer.
enum RESPONSE_FORM {
  RESPONSE_NOT_READ,     // the read failed; the buffer holds nothing
  RESPONSE_VERSION4,     // a version 4 message (received so, or converted)
  RESPONSE_UNCONVERTED,  // a version 2 or 3 message whose status is no success: left as it came
  RESPONSE_UNUSABLE,     // too short, a version outside 2 to 4, or the conversion failed
};

// Reads one message and converts it up to packet version 4. Returns
// STATUS_IPC_FAILURE when the read failed; the message's own status when it
// is not in the retrieval set (the message is then not converted); else
// STATUS_INVALID_VERSION, a converter's failure, or (after a conversion)
// STATUS_SUCCESS, or the status of a version 4 message. `form` (optional)
// tells which of these it was.
STATUS acs_get_response(void* buffer, int* byte_count, RESPONSE_FORM* form = nullptr);

// Converters of a received message, in place; the byte count is updated
// (also in the IPC header) where the layout changes.
STATUS acs_cvt_v2_v3(void* buffer, int* byte_count);
STATUS acs_cvt_v3_v4(void* buffer, int* byte_count);
typedef STATUS (*ACS_CVT_RESP_FUNC)(void* buffer, int* byte_count);
// Entry v - 2 converts version v to v + 1.
extern ACS_CVT_RESP_FUNC const cvtRespFuncs[2];

// Unpackers: fill the result record in `record` (the application's 4096-byte
// buffer) from the version 4 message in `message` of `byte_count` bytes.
// STATUS_SUCCESS or STATUS_PROCESS_FAILURE.
STATUS acs_audit_int_response(void* record, const void* message, int byte_count);
STATUS acs_audit_fin_response(void* record, const void* message, int byte_count);
STATUS acs_vary_response(void* record, const void* message, int byte_count);
STATUS acs_query_response(void* record, const void* message, int byte_count);

// Writers of result record fields.
inline void acs_put16(void* record, long offset, uint16_t value) {
  store_be16(static_cast<uint8_t*>(record) + offset, value);
}
inline void acs_put32(void* record, long offset, int32_t value) {
  store_be32(static_cast<uint8_t*>(record) + offset, static_cast<uint32_t>(value));
}
inline void acs_putbytes(void* record, long offset, const void* from, size_t size) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, from, size);
}

// The list copy common to the unpackers: for each element i < count (of
// `element_size` bytes from body offset `first`), `id_size` bytes from
// element offset `id_at` go to record offset `record_ids` + i * id_size,
// and the status at element offset `status_at` to record offset
// `record_statuses` + STATUS_FIELD_SIZE i. The caller has checked the list.
struct LIST_COPY {
  int first;
  int element_size;
  int id_at;
  int id_size;
  long record_ids;
  int status_at;
  long record_statuses;
};
void acs_copy_list(void* record, const BODY_VIEW& body, unsigned count, const LIST_COPY& list);

#endif
