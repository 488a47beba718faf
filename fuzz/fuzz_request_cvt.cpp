// Request down-conversion on arbitrary packets: a version 4 packet of 224 to
// 4096 bytes with any command, options, types and counts is converted to
// version 3 and then to version 2, in the 4096-byte buffer every request
// function uses. Neither converter may read or write past the buffer, and a
// successful conversion must leave a byte count that fits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "acs_request_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < static_cast<size_t>(REQUEST_HEADER_SIZE) || size > static_cast<size_t>(MAX_MESSAGE_SIZE)) return 0;
  static uint8_t packet[ACS_REQUEST_BUFFER_SIZE];
  std::memset(packet, 0, sizeof packet);
  std::memcpy(packet, data, size);
  int32_t byte_count = static_cast<int32_t>(size);

  STATUS status = acs_cvt_v4_v3(packet, &byte_count);
  if (status != STATUS_SUCCESS) return 0;
  if (byte_count < REQUEST_HEADER_SIZE || byte_count > MAX_MESSAGE_SIZE) std::abort();
  status = acs_cvt_v3_v2(packet, &byte_count);
  if (status == STATUS_SUCCESS && (byte_count < REQUEST_HEADER_SIZE || byte_count > MAX_MESSAGE_SIZE)) std::abort();
  return 0;
}
