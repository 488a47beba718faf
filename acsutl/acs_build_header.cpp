// The message header of a new request.
#include <cstring>

#include "acs_request_util.h"

// Starts a request by clearing its buffer and filling in the message header, with the process-wide
// global_aid copied in as the access identifier.
ACCESSID global_aid = {};

STATUS acs_build_header(void* buffer, int32_t size, uint16_t packet_id, COMMAND command, uint8_t message_options,
                        int32_t version, LOCKID lock_id) {
  if (buffer == nullptr || size < REQUEST_HEADER_SIZE) return STATUS_INVALID_VALUE;
  // Clears all `size` bytes, not just the header, so the body starts as zeros.
  std::memset(buffer, 0, static_cast<size_t>(size));
  MESSAGE_HEADER header{};
  header.packet_id = packet_id;
  header.command = command;
  header.message_options = message_options;
  header.version = version;
  header.lock_id = lock_id;
  std::memcpy(&header.access_id, &global_aid, sizeof header.access_id);
  std::memcpy(static_cast<uint8_t*>(buffer) + offsetof(REQUEST_HEADER, message_header), &header, sizeof header);
  return STATUS_SUCCESS;
}
