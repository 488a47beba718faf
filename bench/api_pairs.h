// Pairs of requests through the client library, timed: what the room and
// lock benchmarks share. A pair is a function that sends its requests with
// rising sequence numbers and waits for each final response.
#ifndef TOLMA_BENCH_API_PAIRS_H
#define TOLMA_BENCH_API_PAIRS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "acsapi.h"
#include "acsapi_response.h"
#include "ml_log.h"

namespace bench {

// The last final response that wait_final took.
alignas(8) inline uint8_t api_buffer[ACS_RESPONSE_BUFFER_SIZE];

// Waits for the final response of request `seq` into api_buffer; false when
// another response or none comes.
inline bool wait_final(SEQ_NO seq) {
  for (;;) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    if (acs_response(10, &got, &req, &type, api_buffer) != STATUS_SUCCESS || got != seq) return false;
    if (type == RT_FINAL) return true;
  }
}

// Runs `pair(seq)` until `seconds` have passed, with the library's log lines
// silenced; prints "PAIRS_PER_SECOND <tab> N WHAT in S s". 1 when the SSI
// does not answer or a pair fails (said on stderr with `program`'s name).
template <typename F>
int run_pairs(const char* program, double seconds, const char* what, F&& pair) {
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
  ml_output_register([](const char*) {});
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return 1;
  long pairs = 0;
  SEQ_NO seq = 0;
  const Clock::time_point start = Clock::now();
  while (since(start) < seconds) {
    if (!pair(seq)) {
      std::fprintf(stderr, "%s: a request of pair %ld failed\n", program, pairs + 1);
      return 1;
    }
    ++pairs;
  }
  const double elapsed = since(start);
  std::printf("%.1f\t%ld %s in %.2f s\n", pairs / elapsed, pairs, what, elapsed);
  return 0;
}

}  // namespace bench

#endif
