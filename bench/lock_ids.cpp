// The rate of locks that each take a new lock id: through the client
// library, one client locks drive 0,0,90,0 with lock id 0 (the server hands
// out a new id) and unlocks it with the id it got, over and over; prints
// lock+unlock pairs per second. The library comes from
// `bench_enter_scratch inventory VOLUMES`.
//
//   TOLMA_SSI_SOCKET=PORT bench_lock_ids SECONDS
#include <cstdio>
#include <cstdlib>

#include "acs_responses.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "api_pairs.h"

namespace {

bool st_lock_unlock(SEQ_NO& seq) {
  DRIVEID drive{};
  drive.panel_id.panel = 90;
  const USERID user{};
  if (acs_lock_drive(++seq, 0, &user, &drive, 0, 1) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& locked = *reinterpret_cast<const LOCK_DRV_RESPONSE*>(bench::api_buffer);
  const LOCKID id = locked.lock_id;
  if (static_cast<STATUS>(locked.lock_drv_status) != STATUS_SUCCESS ||
      static_cast<STATUS>(locked.drv_status[0].status) != STATUS_SUCCESS || id <= 0)
    return false;
  if (acs_unlock_drive(++seq, id, &drive, 1) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& unlocked = *reinterpret_cast<const UNLOCK_DRV_RESPONSE*>(bench::api_buffer);
  return static_cast<STATUS>(unlocked.unlock_drv_status) == STATUS_SUCCESS &&
         static_cast<STATUS>(unlocked.drv_status[0].status) == STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
  if (seconds <= 0 || seconds > 600) {
    std::fprintf(stderr, "usage: bench_lock_ids SECONDS (above 0, at most 600)\n");
    return 2;
  }
  return bench::run_pairs("bench_lock_ids", seconds, "lock+unlock pairs", st_lock_unlock);
}
