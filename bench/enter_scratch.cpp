// Rates of the changes that look for room in the library: an enter finds a
// free cell, a scratch mount a scratch volume of its pool.
//
//   bench_enter_scratch inventory VOLUMES
//       writes to standard output an inventory of one ACS and LSM, panels of
//       100 x 100 cells filled in cell order by VOLUMES volumes (V00000, ...)
//       and then 100 scratch volumes of pool 1 (X00000 to X00099, last in
//       label order), at least 1,000 cells left free, a CAP and eight drives.
//   bench_enter_scratch enter SECONDS
//       TOLMA_SSI_SOCKET: through the client library, one client enters
//       volume E00000 virtually through CAP 0,0,0 (into the first free cell)
//       and ejects it again, over and over; prints enter+eject pairs per
//       second.
//   bench_enter_scratch scratch SECONDS
//       the same client mounts a scratch volume of pool 1 into drive
//       0,0,90,0, dismounts it and puts it back into pool 1 (set scratch),
//       over and over; prints scratch mount+dismount pairs per second.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acs_responses.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "api_pairs.h"

namespace {

constexpr long SCRATCH_VOLUMES = 100;
constexpr long SPARE_CELLS = 1000;

template <typename R>
const R& st_record() {
  return *reinterpret_cast<const R*>(bench::api_buffer);
}

VOLID st_volid(const char* label) {
  VOLID v{};
  std::memcpy(v.external_label, label, std::strlen(label));
  return v;
}

int st_inventory(long volumes) {
  constexpr long CELLS = 100 * 100;
  const long filled = volumes + SCRATCH_VOLUMES;
  std::printf("server state=run\ndrivetype 0 name=BENCH\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n");
  for (long p = 0; p * CELLS < filled + SPARE_CELLS; ++p) std::printf("panel 0,0,%ld rows=100 cols=100\n", p + 1);
  std::printf("cap 0,0,0 size=40 priority=1 mode=manual\n");
  for (int d = 0; d < 8; ++d) std::printf("drive 0,0,90,%d type=0\n", d);
  std::printf("pool 0 low=0 high=100\npool 1 low=0 high=1000\n");
  for (long i = 0; i < filled; ++i) {
    const long cell = i % CELLS;
    const bool scratch = i >= volumes;
    std::printf("volume %c%05ld media=0 cell=0,0,%ld,%ld,%ld%s\n", scratch ? 'X' : 'V', scratch ? i - volumes : i,
                i / CELLS + 1, cell / 100, cell % 100, scratch ? " pool=1" : "");
  }
  return 0;
}

bool st_enter_eject(SEQ_NO& seq) {
  const CAPID cap{};
  const VOLID vol = st_volid("E00000");
  if (acs_venter(++seq, &cap, 1, &vol) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& entered = st_record<ENTER_RESPONSE>();
  if (static_cast<STATUS>(entered.enter_status) != STATUS_SUCCESS ||
      static_cast<STATUS>(entered.vol_status[0]) != STATUS_SUCCESS)
    return false;
  if (acs_eject(++seq, 0, &cap, 1, &vol) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& ejected = st_record<EJECT_RESPONSE>();
  return static_cast<STATUS>(ejected.eject_status) == STATUS_SUCCESS &&
         static_cast<STATUS>(ejected.vol_status[0]) == STATUS_SUCCESS;
}

bool st_scratch_cycle(SEQ_NO& seq) {
  DRIVEID drive{};
  drive.panel_id.panel = 90;
  if (acs_mount_scratch(++seq, 0, 1, drive, ANY_MEDIA_TYPE) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& mounted = st_record<MOUNT_SCRATCH_RESPONSE>();
  if (static_cast<STATUS>(mounted.mount_scratch_status) != STATUS_SUCCESS) return false;
  const VOLID vol = mounted.vol_id;
  if (acs_dismount(++seq, 0, vol, drive, 0) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  if (static_cast<STATUS>(st_record<MOUNT_RESPONSE>().mount_status) != STATUS_SUCCESS) return false;
  const VOLRANGE range{vol, vol};
  if (acs_set_scratch(++seq, 0, 1, &range, 1, 1) != STATUS_SUCCESS || !bench::wait_final(seq)) return false;
  const auto& set = st_record<SET_SCRATCH_RESPONSE>();
  return static_cast<STATUS>(set.set_scratch_status) == STATUS_SUCCESS &&
         static_cast<STATUS>(set.vol_status[0]) == STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "inventory") {
    const long volumes = std::strtol(argv[2], nullptr, 10);
    if (volumes >= 1 && volumes <= 100000) return st_inventory(volumes);
  }
  if (mode == "enter")
    return bench::run_pairs("bench_enter_scratch", std::atof(argv[2]), "enter+eject pairs", st_enter_eject);
  if (mode == "scratch")
    return bench::run_pairs("bench_enter_scratch", std::atof(argv[2]), "scratch mount+dismount pairs (and set scratch)",
                            st_scratch_cycle);
  std::fprintf(stderr,
               "usage: bench_enter_scratch inventory VOLUMES (1 to 100000) | enter SECONDS | scratch SECONDS\n");
  return 2;
}
