// What tlx exporter learns of the library in one poll: the answers of one
// query of each kind, through the client API (any server).
#ifndef TOLMA_TLX_EXPORTER_SNAPSHOT_H
#define TOLMA_TLX_EXPORTER_SNAPSHOT_H

#include <map>
#include <utility>
#include <vector>

#include "acsapi.h"
#include "exchange.h"

// The cells of each LSM that hold a volume or are kept for a volume in a
// drive, counted from the volume entries as they arrive: a poll holds none
// of them, whatever the library's size.
class UsedCells {
 public:
  // One entry of the volume query; an entry for a volume the library does
  // not hold, or one neither in a cell nor in a drive, counts nowhere.
  void count(const QU_VOL_STATUS& volume);
  long of(const LSMID& lsm) const;

 private:
  std::map<std::pair<int, int>, long> by_lsm_;
};

struct LibrarySnapshot {
  QU_SRV_STATUS server{};
  std::vector<QU_ACS_STATUS> acss;
  std::vector<QU_LSM_STATUS> lsms;
  std::vector<QU_DRIVE_STATUS> drives;
  std::vector<QU_CAP_STATUS> caps;
  UsedCells used_cells;
  std::vector<QU_POOL_STATUS> pools;
  std::vector<QU_REQ_STATUS> requests;
};

// Asks the server, query by query; the first that fails ends the poll and
// is its outcome. The caller has started the context's clock.
Outcome collect_snapshot(const Context& ctx, LibrarySnapshot& out);

#endif
