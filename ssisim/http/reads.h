// What the status server's documents take from the library, on the event
// loop's thread during a read (LibraryControl::read): each take costs what
// its document shows, never the number of volumes, so that a read holds the
// loop for a short while at any size of library. The documents are written
// from what was taken, on the status server's own threads.
#ifndef SSISIM_HTTP_READS_H
#define SSISIM_HTTP_READS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library/control.h"

namespace ssisim {

// The gauges of /metrics.
struct LibraryGauges {
  bool library = false;
  int64_t commits = 0;
  uint64_t drives = 0;
  uint64_t drives_loaded = 0;
  uint64_t volumes = 0;
  std::vector<std::pair<LSMID, uint64_t>> free_cells;  // by LSM
  struct PoolGauge {
    POOL id = 0;
    uint32_t scratch = 0;
    uint32_t low_water_mark = 0;
    uint32_t high_water_mark = 0;
  };
  std::vector<PoolGauge> pools;
};
LibraryGauges take_gauges(const LibraryReading& reading);

// The volumes of one page of /api/state, in label order.
struct VolumePage {
  // The default and the largest page.
  static constexpr std::size_t DEFAULT_LIMIT = 1000;
  static constexpr std::size_t MAX_LIMIT = 10000;
  std::size_t offset = 0;
  std::size_t limit = DEFAULT_LIMIT;
};

// /api/state: everything but the volumes whole (their number is bounded by
// the inventory's limits on components), the volumes one page.
struct StateSlice {
  std::string profile;
  bool library = false;
  STATE server_state = STATE_RUN;
  std::size_t pending = 0;
  int64_t commits = 0;
  std::vector<library::DriveType> drive_types;
  std::vector<library::MediaType> media;
  std::vector<library::Acs> acss;
  std::vector<library::Lsm> lsms;
  std::vector<library::Panel> panels;
  std::vector<library::Cap> caps;
  std::vector<library::Drive> drives;
  std::vector<library::Port> ports;
  std::vector<std::pair<library::Pool, uint32_t>> pools;  // with its scratch volumes
  VolumePage page;
  std::size_t volumes_total = 0;
  std::vector<library::Volume> volumes;
};
StateSlice take_state(const LibraryReading& reading, const VolumePage& page);

}  // namespace ssisim

#endif
