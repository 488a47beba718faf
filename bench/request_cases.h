// Every request function of the client library called with fixed arguments
// (request_cases.cpp).
#ifndef TOLMA_BENCH_REQUEST_CASES_H
#define TOLMA_BENCH_REQUEST_CASES_H

#include <cstdint>

#include "defs.h"

namespace bench_request {

// One request function called with fixed arguments (full lists).
struct RequestCase {
  const char* name;
  STATUS (*build)(uint16_t packet_id);
};

const RequestCase* request_cases(int* count);

}  // namespace bench_request

#endif
