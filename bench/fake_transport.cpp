#include "fake_transport.h"

#include <cstring>

#include "acs_outstanding.h"
#include "acs_request_util.h"
#include "acs_response_util.h"
#include "acs_transport.h"
#include "acsipc.h"
#include "be.h"
#include "ipc_header.h"

namespace bench_transport {

namespace {

// The last packet "written": copied, as a write copies it to the kernel.
alignas(8) uint8_t st_last_packet[ACS_REQUEST_BUFFER_SIZE];
int32_t st_last_count = 0;

const uint8_t* st_message = nullptr;
int st_byte_count = 0;

STATUS st_verify_ssi_running() { return STATUS_SUCCESS; }

STATUS st_ipc_write(void* packet, int32_t byte_count) {
  if (byte_count < 0 || byte_count > ACS_REQUEST_BUFFER_SIZE) return STATUS_IPC_FAILURE;
  std::memcpy(st_last_packet, packet, static_cast<size_t>(byte_count));
  st_last_count = byte_count;
  return STATUS_SUCCESS;
}

STATUS st_select_input(long) { return STATUS_SUCCESS; }

STATUS st_ipc_read(void* buffer, int* byte_count) {
  if (st_message == nullptr || st_byte_count < REQUEST_HEADER_SIZE || st_byte_count > MAX_MESSAGE_SIZE)
    return STATUS_IPC_FAILURE;
  // As if this process had just sent the request the message answers, so
  // that acs_response takes it every time.
  acs_outstanding_clear();
  acs_outstanding_add(load_be16(st_message + PKT_PACKET_ID), static_cast<COMMAND>(load_be32(st_message + PKT_COMMAND)));
  std::memcpy(buffer, st_message, static_cast<size_t>(st_byte_count));
  // From the SSI socket the requests go to, as the gateway sends it.
  auto* message = static_cast<uint8_t*>(buffer);
  const char* ssi = acs_get_sockname();
  std::memset(message + offsetof(IPC_HEADER, return_socket), 0, SOCKNAME_SIZE);
  if (ssi != nullptr) std::memcpy(message + offsetof(IPC_HEADER, return_socket), ssi, strnlen(ssi, SOCKNAME_SIZE));
  *byte_count = st_byte_count;
  return STATUS_SUCCESS;
}

const ACS_TRANSPORT st_fake = {st_verify_ssi_running, st_ipc_write, st_select_input, st_ipc_read};

}  // namespace

void install() { acs_set_transport(&st_fake); }

const uint8_t* last_packet() { return st_last_packet; }
int32_t last_byte_count() { return st_last_count; }

void set_message(const uint8_t* message, int byte_count) {
  st_message = message;
  st_byte_count = byte_count;
}

}  // namespace bench_transport
