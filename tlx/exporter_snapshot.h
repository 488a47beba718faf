// What tlx exporter learns of the library in one poll: the answers of one
// query of each kind, through the client API (any server).
#ifndef TOLMA_TLX_EXPORTER_SNAPSHOT_H
#define TOLMA_TLX_EXPORTER_SNAPSHOT_H

#include <vector>

#include "acsapi.h"
#include "exchange.h"

struct LibrarySnapshot {
  QU_SRV_STATUS server{};
  std::vector<QU_ACS_STATUS> acss;
  std::vector<QU_LSM_STATUS> lsms;
  std::vector<QU_DRIVE_STATUS> drives;
  std::vector<QU_CAP_STATUS> caps;
  std::vector<QU_VOL_STATUS> volumes;
  std::vector<QU_POOL_STATUS> pools;
  std::vector<QU_REQ_STATUS> requests;
};

// Asks the server, query by query; the first that fails ends the poll and
// is its outcome. The caller has started the context's clock.
Outcome collect_snapshot(const Context& ctx, LibrarySnapshot& out);

#endif
