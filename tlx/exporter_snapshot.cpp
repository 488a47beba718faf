#include "exporter_snapshot.h"

#include "queries.h"

Outcome collect_snapshot(const Context& ctx, LibrarySnapshot& out) {
  Outcome o = query_server(ctx, out.server);
  if (o.ok()) o = query_acss(ctx, {}, out.acss);
  if (o.ok()) o = query_lsms(ctx, {}, out.lsms);
  if (o.ok()) o = query_drives(ctx, {}, out.drives);
  if (o.ok()) o = query_caps(ctx, {}, out.caps);
  if (o.ok()) o = query_volumes(ctx, {}, out.volumes);
  if (o.ok()) o = query_pools(ctx, {}, out.pools);
  if (o.ok()) o = query_requests(ctx, out.requests);
  return o;
}
