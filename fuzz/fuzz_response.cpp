// The client's response path on arbitrary messages of 56 to 4096 bytes with
// any version, command, options, types and counts.
//
// Each input is used twice:
// - in process: the up-converters (version 2 to 3, 3 to 4) on a copy, and the
//   audit, vary and query unpackers on the message as it stands;
// - through acs_response, which reads it from a fake transport (as the IPC
//   reader hands over what arrived on the own socket), converts, classifies
//   and unpacks it into the application's 4096-byte buffer. The socket
//   reader itself is fuzz_ipc_read's.
// Bit 0 of the IPC header's options byte (which no reader examines) keeps the
// byte count that the input carries; otherwise it is set to the input's
// length. Bit 1 keeps the input's return socket; otherwise it is set to the
// SSI's socket name, as the gateway sends it. So most inputs reach the body
// readers.
//
// Log lines are dropped: the set-up registers the event-logger forwarders,
// which are replaced by a sink so that no line waits for a logger.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "acs_outstanding.h"
#include "acs_response_util.h"
#include "acs_transport.h"
#include "acsapi.h"
#include "acsipc.h"
#include "be.h"
#include "cl_ipc.h"
#include "ml_log.h"

namespace {

// The input of the current run, as it would arrive on the own socket.
const uint8_t* st_input = nullptr;
std::size_t st_input_size = 0;

// What the IPC reader delivers for those bytes: the message its header's
// byte count names, if that is 56 to 4096 bytes and all of it arrived.
STATUS st_read(void* buffer, int* byte_count) {
  if (st_input == nullptr || st_input_size < static_cast<std::size_t>(IPC_HEADER_SIZE)) return STATUS_IPC_FAILURE;
  uint32_t count = load_be32(st_input);
  if (count < static_cast<uint32_t>(IPC_HEADER_SIZE) || count > static_cast<uint32_t>(MAX_MESSAGE_SIZE))
    return STATUS_IPC_FAILURE;
  if (count > st_input_size) return STATUS_TERMINATED;
  std::memcpy(buffer, st_input, count);
  *byte_count = static_cast<int>(count);
  st_input = nullptr;  // delivered once
  return STATUS_SUCCESS;
}

// Input waits until the message was read; then the wait runs out.
STATUS st_input_waits(long) { return st_input != nullptr ? STATUS_SUCCESS : STATUS_PENDING; }

// The set-up is the library's own; only the wait and the read are replaced.
const ACS_TRANSPORT st_transport = {acs_socket_verify_ssi_running, acs_socket_ipc_write, st_input_waits, st_read};

void st_sink(const char* text) {
  // A log line is always a terminated text of at most one log buffer.
  if (std::memchr(text, '\0', ML_TEXT_SIZE) == nullptr) std::abort();
}

void st_in_process(const uint8_t* message, int size) {
  static uint8_t work[MAX_MESSAGE_SIZE];
  static uint8_t record[ACS_RESPONSE_BUFFER_SIZE];

  // Up-conversion from the version the header names, as acs_get_response
  // does it, but on every input whatever its status.
  std::memcpy(work, message, static_cast<size_t>(size));
  int count = size;
  int32_t version = static_cast<int32_t>(load_be32(work + PKT_VERSION));
  for (int32_t v = version; v >= VERSION2 && v < VERSION4; ++v) {
    if (cvtRespFuncs[v - VERSION2](work, &count) != STATUS_SUCCESS) break;
    if (count < IPC_HEADER_SIZE || count > MAX_MESSAGE_SIZE) std::abort();
  }

  // The unpackers on the message as it came.
  acs_audit_int_response(record, message, size);
  acs_audit_fin_response(record, message, size);
  acs_vary_response(record, message, size);
  acs_query_response(record, message, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return 1;
  ml_output_register(st_sink);
  cl_log_trace_register(st_sink);
  cl_trace_register(st_sink);
  cl_log_event_register(st_sink);
  acs_set_transport(&st_transport);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t message[MAX_MESSAGE_SIZE];
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  if (size < static_cast<size_t>(IPC_HEADER_SIZE)) return 0;
  if (size > static_cast<size_t>(MAX_MESSAGE_SIZE)) size = MAX_MESSAGE_SIZE;
  std::memcpy(message, data, size);
  if ((message[offsetof(IPC_HEADER, options)] & 1u) == 0)
    store_be32(message + offsetof(IPC_HEADER, byte_count), static_cast<uint32_t>(size));
  if ((message[offsetof(IPC_HEADER, options)] & 2u) == 0) {
    const char* ssi = acs_get_sockname();
    std::memset(message + offsetof(IPC_HEADER, return_socket), 0, SOCKNAME_SIZE);
    if (ssi != nullptr) std::memcpy(message + offsetof(IPC_HEADER, return_socket), ssi, strnlen(ssi, SOCKNAME_SIZE));
  }

  st_in_process(message, static_cast<int>(size));

  st_input = message;
  st_input_size = size;
  // As if this process had sent the request the input answers, so that it
  // reaches the unpackers.
  acs_outstanding_clear();
  if (size >= static_cast<size_t>(PKT_COMMAND) + sizeof(COMMAND))
    acs_outstanding_add(load_be16(message + PKT_PACKET_ID), static_cast<COMMAND>(load_be32(message + PKT_COMMAND)));
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  acs_response(5, &seq, &req, &type, buffer);
  st_input = nullptr;
  return 0;
}
