// What the status server's documents take from the library, on the event
// loop's thread during a read (LibraryControl::read): each take costs what
// its document shows, never the number of volumes, so that a read holds the
// loop for a short while at any size of library. The documents are written
// from what was taken, on the status server's own threads.
#ifndef SSISIM_HTTP_READS_H
#define SSISIM_HTTP_READS_H

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The volumes of one page of /api/state, in label order: from the first
// after `after` (from the first of all without it), `offset` skipped, at
// most `limit`.
struct VolumePage {
  // The default and the largest page.
  static constexpr std::size_t DEFAULT_LIMIT = 1000;
  static constexpr std::size_t MAX_LIMIT = 10000;
  std::optional<library::Label> after;
  std::size_t offset = 0;
  std::size_t limit = DEFAULT_LIMIT;
};

// A place among the volumes, by label, so that it stays good between two
// reads while the library changes: the first volume whose label is `label`
// or after it (`beyond`: after it only); none: the first of all.
struct VolumeCursor {
  std::optional<library::Label> label;
  bool beyond = false;
  bool at_end = false;  // past the last volume
};
// The largest number of volumes one read steps over: a far offset is
// reached in several short reads, the event loop serving clients between
// them.
constexpr std::size_t MAX_SKIP_PER_READ = 16384;
// Moves `cursor` over at most `n` volumes (and at most MAX_SKIP_PER_READ);
// how many it moved over.
std::size_t skip_volumes(const LibraryReading& reading, VolumeCursor& cursor, std::size_t n);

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
  bool more = false;  // volumes follow the page's last
};
// The page of volumes begins at `from`, where skip_volumes left it.
StateSlice take_state(const LibraryReading& reading, const VolumePage& page, const VolumeCursor& from);

}  // namespace ssisim

#endif
