// The request functions of the client library with the write to the SSI
// captured instead of sent (request_shim.cpp).
#ifndef TOLMA_BENCH_REQUEST_SHIM_H
#define TOLMA_BENCH_REQUEST_SHIM_H

#include <cstdint>

#include "defs.h"

namespace bench_request {

// One request function called with fixed arguments (full lists).
struct RequestCase {
  const char* name;
  STATUS (*build)(uint16_t packet_id);
};

const RequestCase* request_cases(int* count);

// The packet of the last build, as it would have been written, and its
// length.
const uint8_t* last_packet();
int32_t last_byte_count();

}  // namespace bench_request

#endif
