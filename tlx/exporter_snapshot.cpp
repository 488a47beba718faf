#include "exporter_snapshot.h"

#include "queries.h"

void UsedCells::count(const QU_VOL_STATUS& v) {
  if (entity_missing(v.status)) return;
  // Its home cell, or the drive's LSM while it is mounted (its cell is kept
  // for it).
  LSMID lsm{};
  if (v.location_type == LOCATION_CELL)
    lsm = v.location.cell_id.panel_id.lsm_id;
  else if (v.location_type == LOCATION_DRIVE)
    lsm = v.location.drive_id.panel_id.lsm_id;
  else
    return;
  ++by_lsm_[{lsm.acs, lsm.lsm}];
}

long UsedCells::of(const LSMID& lsm) const {
  auto found = by_lsm_.find({lsm.acs, lsm.lsm});
  return found == by_lsm_.end() ? 0 : found->second;
}

Outcome collect_snapshot(const Context& ctx, LibrarySnapshot& out) {
  Outcome o = query_server(ctx, out.server);
  if (o.ok()) o = query_acss(ctx, {}, out.acss);
  if (o.ok()) o = query_lsms(ctx, {}, out.lsms);
  if (o.ok()) o = query_drives(ctx, {}, out.drives);
  if (o.ok()) o = query_caps(ctx, {}, out.caps);
  // The volumes are only counted, as they come: no cap on the library's size.
  if (o.ok()) o = query_every_volume(ctx, [&out](const QU_VOL_STATUS& v) { out.used_cells.count(v); });
  if (o.ok()) o = query_pools(ctx, {}, out.pools);
  if (o.ok()) o = query_requests(ctx, out.requests);
  return o;
}
