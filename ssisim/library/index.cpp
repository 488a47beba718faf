// The volume indexes of the library model.
#include "library/index.h"

#include <algorithm>
#include <iterator>

#include "library/model.h"

namespace ssisim::library {

namespace {

// The key under which the scratch volumes of every pool are kept too.
constexpr POOL ANY_POOL = -1;

}  // namespace

// Gives the cells of the panels consecutive numbers, so that taken space can be kept as ranges.
// What was indexed before is dropped, so the volumes have to be added again afterwards. The panels
// must come in ascending key order for the binary search in panel_of, and those of one LSM must be
// adjacent, as the LSM is stored as a single range.
void VolumeIndex::number_cells(const std::vector<Panel>& panels) {
  *this = VolumeIndex{};
  uint64_t next = 0;
  for (const Panel& p : panels) {
    if (p.rows <= 0 || p.cols <= 0) continue;
    const uint32_t lsm = key_of(p.id.lsm_id);
    panels_.push_back(PanelCells{p.id, key_of(p.id), next, p.rows, p.cols});
    // Panels of 2 by 3 and 4 by 5 in one LSM get the cells 0 to 5 and 6 to 25. The start is set by
    // the LSM's first panel and kept for later ones, while the end moves on, here to 26.
    auto [it, added] = lsm_cells_.try_emplace(lsm, next, next);
    next += static_cast<uint64_t>(p.rows) * static_cast<uint64_t>(p.cols);
    it->second.second = next;
  }
  panel_counts_.assign(panels_.size(), PanelCounts{});
}

const VolumeIndex::PanelCells* VolumeIndex::panel_of(uint32_t key) const {
  auto p =
      std::lower_bound(panels_.begin(), panels_.end(), key, [](const PanelCells& c, uint32_t k) { return c.key < k; });
  return p == panels_.end() || p->key != key ? nullptr : &*p;
}

bool VolumeIndex::number_of(const CELLID& cell, uint64_t& n) const {
  const PanelCells* p = panel_of(key_of(cell.panel_id));
  if (p == nullptr) return false;
  if (cell.row < 0 || cell.row >= p->rows || cell.col < 0 || cell.col >= p->cols) return false;
  // Row by row: in a panel that starts at 6 and has 5 columns, row 2, column 3 is 6 + 10 + 3 = 19.
  // When the result is false, n keeps its old value.
  n = p->first + static_cast<uint64_t>(cell.row) * static_cast<uint64_t>(p->cols) + static_cast<uint64_t>(cell.col);
  return true;
}

void VolumeIndex::take_cell(uint64_t n, uint32_t lsm) {
  // taken_ maps the first cell of a run to the one past its end. If the run that starts at or
  // before n ends after n, the cell is taken already, and the extra volume is counted in shared_
  // alone.
  auto next = taken_.upper_bound(n);
  auto prev = next == taken_.begin() ? taken_.end() : std::prev(next);
  if (prev != taken_.end() && prev->second > n) {
    ++shared_[n];
    return;
  }
  // Neighbouring runs are merged, as first_free_cell relies on a gap after each run. With the runs
  // 3 to 5 and 6 to 8, ends excluded, taking 5 leaves one run from 3 to 8.
  const bool joins_prev = prev != taken_.end() && prev->second == n;
  const bool joins_next = next != taken_.end() && next->first == n + 1;
  if (joins_prev && joins_next) {
    prev->second = next->second;
    taken_.erase(next);
  } else if (joins_prev) {
    prev->second = n + 1;
  } else if (joins_next) {
    const uint64_t end = next->second;
    taken_.erase(next);
    taken_.emplace(n, end);
  } else {
    taken_.emplace(n, n + 1);
  }
  ++taken_in_lsm_[lsm];
}

void VolumeIndex::free_cell(uint64_t n, uint32_t lsm) {
  if (auto s = shared_.find(n); s != shared_.end()) {
    if (--s->second == 0) shared_.erase(s);
    return;
  }
  auto it = taken_.upper_bound(n);
  if (it == taken_.begin()) return;
  --it;
  if (it->second <= n) return;
  // Freeing 5 out of the run 3 to 8, end excluded, leaves 3 to 5 and 6 to 8. The bounds are copied
  // first because the erase invalidates the iterator.
  const uint64_t first = it->first, end = it->second;
  if (first == n)
    taken_.erase(it);
  else
    it->second = n;
  if (n + 1 < end) taken_.emplace(n + 1, end);
  if (--taken_in_lsm_[lsm] == 0) taken_in_lsm_.erase(lsm);
}

VolumeIndex::ScratchKey VolumeIndex::scratch_key(POOL pool, const Volume& v) {
  return ScratchKey{pool, v.media, key_of(v.home.panel_id.lsm_id), v.lock.id, v.label};
}

void VolumeIndex::count_on_panel(const Volume& v, int step) {
  const PanelCells* p = panel_of(key_of(v.home.panel_id));
  if (p == nullptr) return;
  PanelCounts& c = panel_counts_[static_cast<std::size_t>(p - panels_.data())];
  const auto by = static_cast<uint32_t>(step);  // -1 wraps round to a decrement
  c.volumes += by;
  if (v.scratch) c.scratch += by;
  if (v.cleaning) c.cleaning += by;
  if (v.in_drive) c.in_drive += by;
}

void VolumeIndex::follow_kept(const Volume& v, bool added) {
  const uint32_t key = key_of(v.home.panel_id);
  for (Kept& k : kept_) {
    if (k.key != key) continue;
    const PanelCells* p = panel_of(key);
    if (p == nullptr || v.home.row < 0 || v.home.row >= p->rows || v.home.col < 0 || v.home.col >= p->cols) return;
    CellHeld& cell = k.cells[static_cast<std::size_t>(v.home.row) * static_cast<std::size_t>(p->cols) +
                             static_cast<std::size_t>(v.home.col)];
    // On removal the cell is cleared if it still shows this volume, so another one recorded there
    // since is kept.
    if (added)
      cell = CellHeld{v.label, v.scratch, v.cleaning, v.in_drive};
    else if (cell.label == v.label)
      cell = CellHeld{};
    return;
  }
}

void VolumeIndex::keep_cells(const PANELID& panel, std::vector<CellHeld> cells) {
  const uint32_t key = key_of(panel);
  // The old copy goes first so that a key occurs once; follow_kept stops at the first match. At
  // the limit the front one is dropped, the least recently used, since kept_cells moves a hit to
  // the back.
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->key == key) {
      kept_.erase(it);
      break;
    }
  if (kept_.size() >= MAX_KEPT_PANELS) kept_.erase(kept_.begin());
  kept_.push_back(Kept{key, std::move(cells)});
}

const std::vector<CellHeld>* VolumeIndex::kept_cells(const PANELID& panel) {
  const uint32_t key = key_of(panel);
  auto it = std::find_if(kept_.begin(), kept_.end(), [key](const Kept& k) { return k.key == key; });
  if (it == kept_.end()) return nullptr;
  // With A, B and C kept, asking for A gives B, C, A. The pointer returned leads into kept_, so
  // use it before the next call that reorders or replaces entries.
  std::rotate(it, it + 1, kept_.end());
  return &kept_.back().cells;
}

void VolumeIndex::add(const Volume& v) {
  uint64_t n = 0;
  count_on_panel(v, 1);
  if (!kept_.empty()) follow_kept(v, true);
  if (number_of(v.home, n)) take_cell(n, key_of(v.home.panel_id.lsm_id));
  if (!v.scratch) return;
  ++scratch_count_[v.pool];
  // A scratch volume in a drive counts towards its pool but is not a candidate for first_scratch.
  if (v.in_drive) return;
  scratch_.insert(scratch_key(v.pool, v));
  scratch_.insert(scratch_key(ANY_POOL, v));
}

// Needs the volume as it was when added, since the keys come from its fields. To change one,
// remove it, change it and add it again.
void VolumeIndex::remove(const Volume& v) {
  uint64_t n = 0;
  count_on_panel(v, -1);
  if (!kept_.empty()) follow_kept(v, false);
  if (number_of(v.home, n)) free_cell(n, key_of(v.home.panel_id.lsm_id));
  if (!v.scratch) return;
  if (auto c = scratch_count_.find(v.pool); c != scratch_count_.end() && --c->second == 0) scratch_count_.erase(c);
  if (v.in_drive) return;
  scratch_.erase(scratch_key(v.pool, v));
  scratch_.erase(scratch_key(ANY_POOL, v));
}

bool VolumeIndex::first_free_cell(const LSMID& lsm, CELLID& cell) const {
  auto range = lsm_cells_.find(key_of(lsm));
  if (range == lsm_cells_.end()) return false;
  uint64_t n = range->second.first;
  // Runs never touch, so the end of the run holding the LSM's first cell is
  // free.
  auto run = taken_.upper_bound(n);
  if (run != taken_.begin() && std::prev(run)->second > n) n = std::prev(run)->second;
  // A run can go on into the next LSM, as the numbering leaves no gap between them; this LSM is
  // then full.
  if (n >= range->second.second) return false;
  auto p =
      std::upper_bound(panels_.begin(), panels_.end(), n, [](uint64_t x, const PanelCells& c) { return x < c.first; });
  --p;
  const uint64_t at = n - p->first;
  cell.panel_id = p->id;
  // Undoes number_of: 13 cells into a panel with 5 columns is row 2, column 3.
  cell.row = static_cast<ROW>(at / static_cast<uint64_t>(p->cols));
  cell.col = static_cast<COL>(at % static_cast<uint64_t>(p->cols));
  return true;
}

int VolumeIndex::free_cells(const LSMID& lsm) const {
  const uint32_t key = key_of(lsm);
  auto range = lsm_cells_.find(key);
  if (range == lsm_cells_.end()) return 0;
  auto taken = taken_in_lsm_.find(key);
  const uint64_t all = range->second.second - range->second.first;
  return static_cast<int>(all - (taken == taken_in_lsm_.end() ? 0 : static_cast<uint64_t>(taken->second)));
}

uint32_t VolumeIndex::scratch_count(POOL pool) const {
  auto c = scratch_count_.find(pool);
  return c == scratch_count_.end() ? 0 : c->second;
}

PanelCounts VolumeIndex::panel_counts(const PANELID& panel) const {
  const PanelCells* p = panel_of(key_of(panel));
  return p == nullptr ? PanelCounts{} : panel_counts_[static_cast<std::size_t>(p - panels_.data())];
}

const Label* VolumeIndex::first_scratch(POOL pool, MEDIA_TYPE media, const LSMID& lsm, LOCKID lock) const {
  const uint32_t l = key_of(lsm);
  // The key orders by pool, media, LSM, lock and label, so candidates lie side by side and one
  // look at the first entry found is enough.
  auto it = scratch_.lower_bound(ScratchKey{pool, media, l, lock, Label()});
  if (it == scratch_.end() || std::get<0>(*it) != pool || std::get<1>(*it) != media || std::get<2>(*it) != l ||
      std::get<3>(*it) != lock)
    return nullptr;
  return &std::get<4>(*it);
}

}  // namespace ssisim::library
