// The rate of locks that each take a new lock id: through the client
// library, one client locks drive 0,0,90,0 with lock id 0 (the server hands
// out a new id) and unlocks it with the id it got, over and over; prints
// lock+unlock pairs per second. The library comes from
// `bench_enter_scratch inventory VOLUMES`.
//
//   TOLMA_SSI_SOCKET=PORT bench_lock_ids SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "acsapi.h"
#include "acsapi_response.h"
#include "acs_responses.h"
#include "acsipc.h"
#include "ml_log.h"

namespace {

using Clock = std::chrono::steady_clock;

void st_quiet(const char*) {}

alignas(8) uint8_t st_buffer[ACS_RESPONSE_BUFFER_SIZE];

// Waits for the final response of request `seq` into st_buffer.
bool st_final(SEQ_NO seq) {
  for (;;) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    if (acs_response(10, &got, &req, &type, st_buffer) != STATUS_SUCCESS || got != seq) return false;
    if (type == RT_FINAL) return true;
  }
}

bool st_lock_unlock(SEQ_NO& seq) {
  DRIVEID drive{};
  drive.panel_id.panel = 90;
  const USERID user{};
  if (acs_lock_drive(++seq, 0, &user, &drive, 0, 1) != STATUS_SUCCESS || !st_final(seq)) return false;
  const auto& locked = *reinterpret_cast<const LOCK_DRV_RESPONSE*>(st_buffer);
  const LOCKID id = locked.lock_id;
  if (static_cast<STATUS>(locked.lock_drv_status) != STATUS_SUCCESS ||
      static_cast<STATUS>(locked.drv_status[0].status) != STATUS_SUCCESS || id <= 0)
    return false;
  if (acs_unlock_drive(++seq, id, &drive, 1) != STATUS_SUCCESS || !st_final(seq)) return false;
  const auto& unlocked = *reinterpret_cast<const UNLOCK_DRV_RESPONSE*>(st_buffer);
  return static_cast<STATUS>(unlocked.unlock_drv_status) == STATUS_SUCCESS &&
         static_cast<STATUS>(unlocked.drv_status[0].status) == STATUS_SUCCESS;
}

double st_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
  if (seconds <= 0 || seconds > 600) {
    std::fprintf(stderr, "usage: bench_lock_ids SECONDS (above 0, at most 600)\n");
    return 2;
  }
  ml_output_register(st_quiet);
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return 1;
  long pairs = 0;
  SEQ_NO seq = 0;
  const Clock::time_point start = Clock::now();
  while (st_since(start) < seconds) {
    if (!st_lock_unlock(seq)) {
      std::fprintf(stderr, "bench_lock_ids: a request of pair %ld failed\n", pairs + 1);
      return 1;
    }
    ++pairs;
  }
  const double elapsed = st_since(start);
  std::printf("%.1f\t%ld lock+unlock pairs in %.2f s\n", pairs / elapsed, pairs, elapsed);
  return 0;
}
