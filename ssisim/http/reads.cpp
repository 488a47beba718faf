/*
 * Turns one LibraryReading into results that callers can keep: a set of gauges, or a state slice
 * holding one page of volumes. Volumes are walked in label order from a VolumeCursor, which stores
 * a label and flags instead of an iterator, so it can be resolved again against a later reading.
 * skip_volumes moves the cursor by a bounded number of rows and reports how far it got, so a long
 * skip takes several calls, each passing the remainder. take_state then reads its page from the
 * resulting cursor and leaves that cursor unchanged.
 */
#include "http/reads.h"

#include <algorithm>

namespace ssisim {

namespace {

// Appends a copy of each row in table order and drops the keys. It doesn't clear out first, so the
// caller passes an empty vector if it wants just this table's rows.
template <typename Table, typename T>
void st_rows(const Table& table, std::vector<T>& out) {
  out.reserve(table.size());
  for (const auto& [key, row] : table) out.push_back(row);
}

using VolumeRow = library::Table<library::Label, library::Volume, true>::const_iterator;

// Both skip_volumes and take_state resolve their cursor here, so they agree on where a page
// begins. The order of the tests matters: at_end wins even if a label is still set, and a cursor
// without a label means the first volume. The label itself need not exist any more, because
// lower_bound then lands on the next one in order.
VolumeRow st_at(const library::Model& m, const VolumeCursor& cursor) {
  if (cursor.at_end) return m.volumes.end();
  if (!cursor.label) return m.volumes.begin();
  auto it = m.volumes.lower_bound(*cursor.label);
  // Steps over the row only when it is the very label the cursor names. With volumes A1, A3 and
  // A5, a beyond cursor on A3 gives A5, but one on a removed A2 gives A3; without the equality
  // test A3 would be lost.
  if (cursor.beyond && it != m.volumes.end() && it->first == *cursor.label) ++it;
  return it;
}

}  // namespace

// Moves the cursor forward by at most n volumes and returns how many it passed. A result below n
// means either that the cap was reached or that the volumes ran out, and cursor.at_end tells the
// two apart.
std::size_t skip_volumes(const LibraryReading& reading, VolumeCursor& cursor, std::size_t n) {
  const library::Model& m = reading.model;
  auto it = st_at(m, cursor);
  std::size_t skipped = 0;
  // The cap bounds the work done on one reading. For n five above MAX_SKIP_PER_READ and enough
  // volumes, the call returns the cap and the caller has five left to skip.
  for (n = std::min(n, MAX_SKIP_PER_READ); skipped < n && it != m.volumes.end(); ++skipped) ++it;
  // The iterator now rests on a row that hasn't been handed out, so the cursor must include its
  // label. If beyond stayed set, the next st_at would drop that row. This holds for n = 0 too,
  // where a beyond cursor becomes an inclusive one on the following label.
  cursor.beyond = false;
  cursor.at_end = it == m.volumes.end();
  // At the end there is no row to take a label from, so the old one stays; st_at never looks at it
  // because it tests at_end first.
  if (!cursor.at_end) cursor.label = it->first;
  return skipped;
}

// Reduces a reading to counts: drives and loaded drives, volumes, free cells per LSM, and volumes
// against the two water marks per pool.
LibraryGauges take_gauges(const LibraryReading& reading) {
  LibraryGauges g;
  g.library = reading.library;
  g.commits = reading.commits;
  // Without a library only the library and commits fields are filled in; the model is not read and
  // the rest keep their initial values.
  if (!reading.library) return g;
  const library::Model& m = reading.model;
  for (const auto& [k, d] : m.drives) {
    ++g.drives;
    // An empty volume label marks a drive with nothing mounted.
    if (!d.volume.empty()) ++g.drives_loaded;
  }
  g.volumes = m.volumes.size();
  for (const auto& [k, lsm] : m.lsms) {
    const int free = m.free_cells(lsm.id);
    // A negative count is reported as 0. Cast directly to uint64_t, -1 would become
    // 18446744073709551615.
    g.free_cells.emplace_back(lsm.id, static_cast<uint64_t>(free < 0 ? 0 : free));
  }
  // The four values are passed by position, so their order has to follow the element type of
  // g.pools.
  for (const auto& [id, p] : m.pools)
    g.pools.push_back({p.id, m.pool_volume_count(p.id), p.low_water_mark, p.high_water_mark});
  return g;
}

// Copies the small tables whole but only one page of volumes, at most page.limit rows starting at
// from. Unlike take_gauges it has no early return, so the model's tables are copied whatever
// reading.library says.
StateSlice take_state(const LibraryReading& reading, const VolumePage& page, const VolumeCursor& from) {
  StateSlice s;
  s.profile = std::string(reading.profile);
  s.library = reading.library;
  s.pending = reading.pending;
  s.commits = reading.commits;
  s.page = page;
  const library::Model& m = reading.model;
  s.server_state = m.server_state;
  s.drive_types = m.drive_types;
  s.media = m.media;
  st_rows(m.acss, s.acss);
  st_rows(m.lsms, s.lsms);
  st_rows(m.panels, s.panels);
  st_rows(m.caps, s.caps);
  st_rows(m.drives, s.drives);
  st_rows(m.ports, s.ports);
  s.pools.reserve(m.pools.size());
  // Pools don't go through st_rows because each one is stored together with its volume count,
  // which the model works out separately.
  for (const auto& [id, p] : m.pools) s.pools.emplace_back(p, m.pool_volume_count(id));
  s.volumes_total = m.volumes.size();
  auto it = st_at(m, from);
  // Taking the smaller value keeps a huge limit from reserving memory for rows that can't exist: a
  // limit of 1000 over 30 volumes reserves 30. It relies on volumes_total being set above.
  s.volumes.reserve(std::min(page.limit, s.volumes_total));
  for (; it != m.volumes.end() && s.volumes.size() < page.limit; ++it) s.volumes.push_back(it->second);
  // True when the loop stopped at the limit with rows left. Of 30 volumes with a limit of 10, a
  // page from the first has more, while one from the 21st returns the last 10 and has not. A limit
  // of 0 returns no rows, yet still reports more unless the cursor is at the end.
  s.more = it != m.volumes.end();
  return s;
}

}  // namespace ssisim
