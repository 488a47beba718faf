// The model's volume indexes against a walk of the whole library: after
// random enters, ejects, mounts, dismounts, scratch mounts, pool and lock
// changes, LSMs varied, undone changes and reloads, the cell an enter takes,
// the free cells, the scratch counts, what each panel holds (and, for the
// panels asked for, in which cell) and the volume a scratch mount takes are
// those the walk finds.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>

#include "library/model.h"

namespace {

using namespace ssisim::library;

// Two ACSs; ACS 0 has two LSMs with panels of odd shapes, LSM 0,0 small
// enough to fill up; two media types, one of which only drive type 1 reads;
// pool 2 lends from the common pool.
const char* const st_inventory =
    "drivetype 0 name=D0\n"
    "drivetype 1 name=D1\n"
    "media 0 name=M0 drives=0,1\n"
    "media 1 name=M1 drives=1\n"

    "acs 0\nacs 1\n"
    "lsm 0,0\nlsm 0,1\nlsm 1,0\n"
    "panel 0,0,1 rows=2 cols=3\npanel 0,0,4 rows=1 cols=2\n"
    "panel 0,1,0 rows=3 cols=2\npanel 0,1,2 rows=2 cols=2\n"
    "panel 1,0,1 rows=2 cols=2\n"
    "drive 0,0,10,0 type=0\ndrive 0,0,10,1 type=1\ndrive 0,1,10,0 type=1\ndrive 1,0,10,0 type=0\n"
    "pool 0\npool 1\npool 2 attributes=overflow\n"
    "volume A1 media=0 cell=0,0,1,0,1 pool=1\n"
    "volume B2 media=1 cell=0,1,0,0,0 pool=2\n"
    "volume C3 media=0 cell=0,1,2,1,1 pool=0\n"
    "volume D4 media=0 cell=1,0,1,0,0 pool=1\n";

// The steps draw from these by index with rng() % 3, so the divisor has to follow the length of
// the array.
const LSMID st_lsms[] = {{0, 0}, {0, 1}, {1, 0}};
// For a scratch mount -1 stands for any pool. Pool 3 is not in the inventory; it exists only while
// a step has defined it.
const POOL st_pools[] = {-1, 0, 1, 2, 3};
// 0 is a request without a lock, which finds unlocked volumes only; 5 and 6 also find volumes held
// under the same id.
const LOCKID st_locks[] = {0, 5, 6};

// An LSM can serve a mount only when it and its ACS both exist and are online. The same predicate
// goes to take_scratch and walk_scratch, so the two can differ only in how they search.
bool st_usable(const Model& m, const LSMID& id) {
  const Acs* a = m.acss.get(key_of(id.acs));
  const Lsm* l = m.lsms.get(key_of(id));
  return a != nullptr && a->state == STATE_ONLINE && l != nullptr && l->state == STATE_ONLINE;
}

// The walks the indexes replace.
bool walk_first_free(const Model& m, const LSMID& lsm, CELLID& out) {
  // Home cells count as used even while their volume sits in a drive, because the volume has to
  // come back to them.
  std::set<uint64_t> used;
  for (const auto& [label, v] : m.volumes) used.insert(key_of(v.home));
  // The order of m.panels, then rows, then columns, decides which free cell is first, and the
  // index has to agree with it exactly.
  for (const auto& [k, p] : m.panels) {
    if (p.id.lsm_id.acs != lsm.acs || p.id.lsm_id.lsm != lsm.lsm) continue;
    for (int r = 0; r < p.rows; ++r)
      for (int c = 0; c < p.cols; ++c) {
        CELLID cell{p.id, static_cast<ROW>(r), static_cast<COL>(c)};
        if (used.count(key_of(cell)) == 0) {
          out = cell;
          return true;
        }
      }
  }
  return false;
}

int walk_free_cells(const Model& m, const LSMID& lsm) {
  std::set<uint64_t> used;
  for (const auto& [label, v] : m.volumes) used.insert(key_of(v.home));
  int n = 0;
  for (const auto& [k, p] : m.panels) {
    if (p.id.lsm_id.acs != lsm.acs || p.id.lsm_id.lsm != lsm.lsm) continue;
    for (int r = 0; r < p.rows; ++r)
      for (int c = 0; c < p.cols; ++c)
        n += used.count(key_of(CELLID{p.id, static_cast<ROW>(r), static_cast<COL>(c)})) == 0;
  }
  return n;
}

// Counts scratch volumes in drives too, unlike walk_scratch, which skips them. Here -1 is compared
// as a plain pool number and does not mean any pool.
uint32_t walk_pool_count(const Model& m, POOL pool) {
  uint32_t n = 0;
  for (const auto& [label, v] : m.volumes) n += v.scratch && v.pool == pool;
  return n;
}

PanelCounts walk_panel_counts(const Model& m, const PANELID& panel) {
  PanelCounts n;
  for (const auto& [label, v] : m.volumes) {
    // A volume belongs to the panel of its home cell, so one that is mounted is still counted
    // there, under in_drive as well.
    if (key_of(v.home.panel_id) != key_of(panel)) continue;
    ++n.volumes;
    n.scratch += v.scratch;
    n.cleaning += v.cleaning;
    n.in_drive += v.in_drive;
  }
  return n;
}

// "LABEL scratch cleaning in_drive" of each cell of the panel, "" for empty.
std::vector<std::string> walk_panel_cells(const Model& m, const Panel& p) {
  // One string per cell, row after row: in a panel of 2 rows and 3 columns, row 1, column 2 lands
  // at 1 * 3 + 2 = 5. Cells that no volume calls home keep their empty string.
  std::vector<std::string> out(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols));
  for (const auto& [label, v] : m.volumes)
    if (key_of(v.home.panel_id) == key_of(p.id))
      out[static_cast<std::size_t>(v.home.row) * static_cast<std::size_t>(p.cols) +
          static_cast<std::size_t>(v.home.col)] = label.str() + " " + std::to_string(v.scratch) +
                                                  std::to_string(v.cleaning) + std::to_string(v.in_drive);
  return out;
}

// Builds the same strings from the index's answer without sorting or placing them, so a wrong cell
// order or a wrong number of cells shows up as a difference too.
std::vector<std::string> indexed_panel_cells(const Model& m, const PANELID& panel) {
  std::vector<std::string> out;
  for (const CellHeld& c : m.panel_cells(panel))
    out.push_back(c.label.empty() ? std::string()
                                  : c.label.str() + " " + std::to_string(c.scratch) + std::to_string(c.cleaning) +
                                        std::to_string(c.in_drive));
  return out;
}

// Returns the first volume, in the order of m.volumes, that passes every test, so the index must
// choose the very same volume and not just a suitable one.
std::string walk_scratch(const Model& m, POOL from, MEDIA_TYPE media, const Drive& d, LOCKID lock) {
  for (const auto& [label, v] : m.volumes) {
    if (!v.scratch || (from != -1 && v.pool != from) || v.in_drive) continue;
    if (media != ANY_MEDIA_TYPE && v.media != media) continue;
    if (!m.compatible(v.media, d.type)) continue;
    if (v.home.panel_id.lsm_id.acs != d.id.panel_id.lsm_id.acs) continue;
    if (!st_usable(m, v.home.panel_id.lsm_id)) continue;
    // A volume locked under another id is passed over. With lock 5, volumes with lock id 0 or 5
    // qualify and one with 6 does not.
    if (v.lock.id != 0 && v.lock.id != lock) continue;
    return label;
  }
  return "";
}

std::string indexed_scratch(Model& m, POOL from, MEDIA_TYPE media, const Drive& d, LOCKID lock) {
  // take_scratch hands the volume out to change; asked outside a change,
  // nothing is changed.
  const Volume* v = m.take_scratch(from, media, d, lock, [&](const LSMID& l) { return st_usable(m, l); });
  return v == nullptr ? "" : v->label;
}

// Every indexed answer equals the walk's.
void expect_level(Model& m, const std::string& where) {
  SCOPED_TRACE(where);
  for (const LSMID& lsm : st_lsms) {
    CELLID walked{}, indexed{};
    const bool w = walk_first_free(m, lsm, walked);
    ASSERT_EQ(m.first_free_cell(lsm, indexed), w);
    // The cells are compared only when there is one; a full LSM leaves nothing to compare.
    if (w) {
      ASSERT_EQ(key_of(indexed), key_of(walked));
    }
    ASSERT_EQ(m.free_cells(lsm), walk_free_cells(m, lsm));
  }
  for (POOL p : st_pools) ASSERT_EQ(m.pool_volume_count(p), walk_pool_count(m, p)) << "pool " << p;
  for (const auto& [k, p] : m.panels) {
    const PanelCounts indexed = m.panel_counts(p.id), walked = walk_panel_counts(m, p.id);
    ASSERT_EQ(indexed.volumes, walked.volumes) << "panel key " << k;
    ASSERT_EQ(indexed.scratch, walked.scratch) << "panel key " << k;
    ASSERT_EQ(indexed.cleaning, walked.cleaning) << "panel key " << k;
    ASSERT_EQ(indexed.in_drive, walked.in_drive) << "panel key " << k;
  }
  // Three of the five panels, so that each stays kept from one look to the
  // next and follows the changes between them.
  int asked = 0;
  for (const auto& [k, p] : m.panels)
    if (asked++ < 3) {
      ASSERT_EQ(indexed_panel_cells(m, p.id), walk_panel_cells(m, p)) << "panel key " << k;
    }
  // A panel that does not exist has no cells at all, as opposed to a list of empty ones.
  EXPECT_TRUE(m.panel_cells(PANELID{{0, 0}, 9}).empty());
  // Each drive is asked for with every mix of pool, media type and lock: 4 * 5 * 3 * 3 = 180
  // questions per call with this inventory.
  for (const auto& [k, d] : m.drives)
    for (POOL p : st_pools)
      for (MEDIA_TYPE media : {ANY_MEDIA_TYPE, MEDIA_TYPE{0}, MEDIA_TYPE{1}})
        for (LOCKID lock : st_locks)
          ASSERT_EQ(indexed_scratch(m, p, media, d, lock), walk_scratch(m, p, media, d, lock))
              << "pool " << p << " media " << int{media} << " lock " << lock << " drive key " << k;
}

// One step of a handler; each picks its target with `pick`.
struct Step {
  const char* name;
  // Runs inside an open change. A step whose random target does not suit simply does nothing.
  std::function<void(Model&, std::mt19937&)> run;
};

std::string st_any_label(const Model& m, std::mt19937& rng) {
  // With no volumes, rng() % 0 would be undefined. The steps that edit the label returned here
  // check the result for null.
  if (m.volumes.empty()) return "";
  auto it = m.volumes.begin();
  std::advance(it, static_cast<long>(rng() % m.volumes.size()));
  return it->first;
}

// Needs at least one drive, as the remainder is taken by their number. The inventory has four and
// no step removes any.
Drive* st_any_drive(Model& m, std::mt19937& rng) {
  auto it = m.drives.begin();
  std::advance(it, static_cast<long>(rng() % m.drives.size()));
  return m.drives.edit(it->first);
}

const Step st_steps[] = {
    {"enter",
     [](Model& m, std::mt19937& rng) {
       Volume v;
       // Only 60 labels, so a name often comes up again: it is refused while its volume is there,
       // and can return after an eject.
       v.label = "N" + std::to_string(rng() % 60);
       v.media = static_cast<MEDIA_TYPE>(rng() % 2);
       if (rng() % 2) {
         v.scratch = true;
         v.pool = static_cast<POOL>(rng() % 3);
       }
       // first_free_cell fills in the home cell of the new volume, so it has to succeed before the
       // insert. A full LSM leaves the library as it was.
       if (m.volumes.count(v.label) == 0 && m.first_free_cell(st_lsms[rng() % 3], v.home)) m.volumes.insert(v.label, v);
     }},
    {"eject",
     [](Model& m, std::mt19937& rng) {
       std::string label = st_any_label(m, rng);
       // A mounted volume stays, since its drive would otherwise name a volume that is gone.
       if (Volume* v = m.volumes.edit(label); v != nullptr && !v->in_drive) m.volumes.erase(label);
     }},
    {"mount",
     [](Model& m, std::mt19937& rng) {
       Drive* d = st_any_drive(m, rng);
       Volume* v = m.volumes.edit(st_any_label(m, rng));
       // Refuses a mounted volume, a full drive and a media type the drive cannot read, such as M1
       // in a drive of type 0.
       if (v == nullptr || v->in_drive || !d->volume.empty() || !m.compatible(v->media, d->type)) return;
       // Both sides of the mount are written, the volume's and the drive's, as dismount finds its
       // volume through the drive.
       v->in_drive = true;
       v->drive = d->id;
       d->volume = v->label;
     }},
    {"dismount",
     [](Model& m, std::mt19937& rng) {
       Drive* d = st_any_drive(m, rng);
       if (d->volume.empty()) return;
       // The home cell is left alone: it stayed reserved during the mount, so the free cells must
       // not change here.
       if (Volume* v = m.volumes.edit(d->volume)) v->in_drive = false;
       d->volume.clear();
     }},
    {"scratch mount",
     [](Model& m, std::mt19937& rng) {
       Drive* d = st_any_drive(m, rng);
       if (!d->volume.empty()) return;
       // Draws from the first four entries, so pool 3 is never asked for here.
       const POOL pool = st_pools[rng() % 4];
       Volume* v = m.take_scratch(pool, ANY_MEDIA_TYPE, *d, st_locks[rng() % 3],
                                  [&](const LSMID& l) { return st_usable(m, l); });
       if (v == nullptr) return;
       // Asked again while the volume handed out is still being changed.
       CELLID cell{};
       m.first_free_cell(v->home.panel_id.lsm_id, cell);
       // The volume leaves its pool as it is mounted, so the scratch counts and the candidates for
       // the next scratch mount both have to drop it.
       v->scratch = false;
       v->pool = 0;
       v->in_drive = true;
       v->drive = d->id;
       d->volume = v->label;
     }},
    {"set scratch",
     [](Model& m, std::mt19937& rng) {
       for (int i = 0; i < 3; ++i)
         if (Volume* v = m.volumes.edit(st_any_label(m, rng)); v != nullptr && !v->cleaning) {
           // Three times in four the volume becomes scratch in pool 0, 1 or 2; otherwise it leaves
           // scratch and goes back to pool 0.
           v->scratch = rng() % 4 != 0;
           v->pool = v->scratch ? static_cast<POOL>(rng() % 3) : 0;
         }
     }},
    {"define and delete pools",
     [](Model& m, std::mt19937& rng) {
       if (rng() % 2)
         m.pools.put(3, Pool{3, 0, 10, 0});
       else if (m.pool_volume_count(3) == 0)
         m.pools.erase(3);
       if (Volume* v = m.volumes.edit(st_any_label(m, rng)); v != nullptr && m.pools.count(3) != 0) {
         v->scratch = true;
         v->pool = 3;
       }
     }},
    {"lock and unlock",
     [](Model& m, std::mt19937& rng) {
       if (Volume* v = m.volumes.edit(st_any_label(m, rng))) v->lock.id = st_locks[rng() % 3];
     }},
    {"vary an LSM",
     [](Model& m, std::mt19937& rng) {
       // One draw in three takes the LSM offline. Its volumes then drop out of scratch mounts,
       // while its free cells and counts stay the same.
       m.lsms.edit(key_of(st_lsms[rng() % 3]))->state = rng() % 3 == 0 ? STATE_OFFLINE : STATE_ONLINE;
     }},
    {"change a volume while the index is asked",
     [](Model& m, std::mt19937& rng) {
       Volume* v = m.volumes.edit(st_any_label(m, rng));
       if (v == nullptr) return;
       // Questions asked between edit() and the writes below make the index take in the volume's
       // old state. It must still notice writes made later through the same pointer.
       expect_level(m, "before the volume changes");
       v->scratch = !v->scratch;
       v->pool = 1;
       expect_level(m, "after the volume changed");
       // Written after the last question inside this step, so it is left to a later check to find
       // out whether the index picked it up.
       v->lock.id = 6;
     }},
};

TEST(LibraryIndex, AnswersEqualAWalkOfTheLibraryThroughChangesUndoAndReloads) {
  // Fixed seeds give the same run each time, so a failure can be repeated from the seed and the
  // change number in its trace.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Model m;
    std::string error;
    ASSERT_TRUE(parse_inventory(st_inventory, m, error)) << error;
    expect_level(m, "loaded");
    for (int change = 0; change < 120; ++change) {
      m.open_change();
      const int steps = 1 + static_cast<int>(rng() % 4);
      std::string names;
      for (int s = 0; s < steps; ++s) {
        const Step& step = st_steps[rng() % std::size(st_steps)];
        // Collected for the failure message, which then lists the steps of the change that broke
        // the index.
        names += std::string(step.name) + "; ";
        step.run(m, rng);
      }
      // About one change in four is rolled back. The walk reads the restored tables, so the same
      // check shows whether the index was rolled back with them.
      const bool undone = rng() % 4 == 0;
      if (undone)
        m.undo_change();
      else
        m.close_change();
      ASSERT_NO_FATAL_FAILURE(expect_level(m, std::to_string(change) + (undone ? " undone: " : ": ") + names));
      // True at changes 39, 79 and 119, three times for each seed.
      if (change % 40 == 39) {
        // A state read back from its text, and a copy (the status server's
        // view), answer the same.
        Model copy = m;
        ASSERT_NO_FATAL_FAILURE(expect_level(copy, "copied"));
        // The text is complete before parsing starts, so the model can be read back into itself.
        // The next changes then work on the reloaded library.
        ASSERT_TRUE(parse_inventory(write_inventory(m), m, error)) << error;
        ASSERT_NO_FATAL_FAILURE(expect_level(m, "reloaded"));
      }
    }
  }
}

TEST(LibraryIndex, EnterFillsAnLsmInCellOrderAndFindsCellsFreedAnywhere) {
  Model m;
  std::string error;
  ASSERT_TRUE(parse_inventory(st_inventory, m, error)) << error;
  // LSM 0,0 has 8 cells, A1 homed in the second: entering takes the first,
  // then the rest in panel, row, column order, then nothing.
  std::vector<std::string> cells;
  // Has no bound of its own: it ends when first_free_cell finds nothing. That happens at i = 7,
  // after E0 to E6 took the seven cells beside A1.
  for (int i = 0;; ++i) {
    Volume v;
    v.label = "E" + std::to_string(i);
    if (!m.first_free_cell(LSMID{0, 0}, v.home)) break;
    cells.push_back(std::to_string(v.home.panel_id.panel) + "," + std::to_string(v.home.row) + "," +
                    std::to_string(v.home.col));
    m.open_change();
    m.volumes.insert(v.label, v);
    m.close_change();
  }
  // Panel 1 has 2 * 3 cells and panel 4 has 1 * 2. Missing from the list is 1,0,1, the home of A1.
  EXPECT_EQ(cells, (std::vector<std::string>{"1,0,0", "1,0,2", "1,1,0", "1,1,1", "1,1,2", "4,0,0", "4,0,1"}));
  EXPECT_EQ(m.free_cells(LSMID{0, 0}), 0);
  // Ejecting from the middle of a run frees that cell; an undone eject does
  // not.
  m.open_change();
  m.volumes.erase("E3");
  m.undo_change();
  CELLID cell{};
  // The undo has to take the cell of E3 back out of the free ones, so the LSM is full again.
  EXPECT_FALSE(m.first_free_cell(LSMID{0, 0}, cell));
  m.open_change();
  m.volumes.erase("E3");
  m.volumes.erase("E5");
  m.close_change();
  ASSERT_TRUE(m.first_free_cell(LSMID{0, 0}, cell));
  // E3 was homed in 1,1,1 and E5 in 4,0,0. Both are free now, and the one in the lower panel comes
  // first.
  EXPECT_EQ(key_of(cell), key_of(CELLID{PANELID{LSMID{0, 0}, 1}, 1, 1}));
  EXPECT_EQ(m.free_cells(LSMID{0, 0}), 2);
}

}  // namespace
