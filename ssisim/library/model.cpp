// The library model: lookups, the indexes and the changes with their undo.
#include "library/model.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace ssisim::library {

// Looks up and changes the library's tables, and keeps the volume index level with them. Lookups
// that need the index first call catch_up_indexes(), which applies the panel and volume changes
// the tables report since the last time. A change runs from open_change() to close_change() or
// undo_change(), and can be split in between so that its first part is kept on its own. The tables
// remember their own old entries; the two scalars beside them are saved by copying.
uint32_t key_of(ACS acs) { return static_cast<uint8_t>(acs); }
// Each level shifts its parent's key up by 8 bits, so sorting by key sorts by ACS, then LSM, and
// so on. The casts to uint8_t keep a negative part from spreading its sign over the higher bits.
uint32_t key_of(const LSMID& id) { return key_of(id.acs) << 8 | static_cast<uint8_t>(id.lsm); }
uint32_t key_of(const PANELID& id) { return key_of(id.lsm_id) << 8 | static_cast<uint8_t>(id.panel); }
uint32_t key_of(const CAPID& id) { return key_of(id.lsm_id) << 8 | static_cast<uint8_t>(id.cap); }
// Drive 0,0,10,1 gives 10 << 8 | 1 = 2561.
uint32_t key_of(const DRIVEID& id) { return key_of(id.panel_id) << 8 | static_cast<uint8_t>(id.drive); }
uint32_t key_of(const PORTID& id) { return key_of(id.acs) << 8 | static_cast<uint8_t>(id.port); }
// Needs 64 bits: the panel key takes 24, row and column 16 more.
uint64_t key_of(const CELLID& id) {
  return static_cast<uint64_t>(key_of(id.panel_id)) << 16 | static_cast<uint64_t>(static_cast<uint8_t>(id.row)) << 8 |
         static_cast<uint8_t>(id.col);
}

// Null for an unknown code. The pointer leads into the vector, so it holds only while that is not
// altered.
const MediaType* Model::find_media(MEDIA_TYPE code) const {
  for (const MediaType& m : media)
    if (m.code == code) return &m;
  return nullptr;
}

const DriveType* Model::find_drive_type(DRIVE_TYPE code) const {
  for (const DriveType& d : drive_types)
    if (d.code == code) return &d;
  return nullptr;
}

bool Model::compatible(MEDIA_TYPE code, DRIVE_TYPE drive) const {
  const MediaType* m = find_media(code);
  if (m == nullptr) return false;
  return std::find(m->drive_types.begin(), m->drive_types.end(), drive) != m->drive_types.end();
}

bool Model::cell_exists(const CELLID& cell) const {
  auto p = panels.find(key_of(cell.panel_id));
  return p != panels.end() && cell.row >= 0 && cell.row < p->second.rows && cell.col >= 0 && cell.col < p->second.cols;
}

int Model::free_cells(const LSMID& lsm) const {
  catch_up_indexes();
  return index_.free_cells(lsm);
}

bool Model::first_free_cell(const LSMID& lsm, CELLID& out) const {
  catch_up_indexes();
  return index_.first_free_cell(lsm, out);
}

uint32_t Model::pool_volume_count(POOL pool) const {
  catch_up_indexes();
  return index_.scratch_count(pool);
}

PanelCounts Model::panel_counts(const PANELID& panel) const {
  catch_up_indexes();
  return index_.panel_counts(panel);
}

std::vector<CellHeld> Model::panel_cells(const PANELID& panel) const {
  catch_up_indexes();
  const Panel* p = panels.get(key_of(panel));
  if (p == nullptr) return {};
  if (const std::vector<CellHeld>* kept = index_.kept_cells(panel)) return *kept;
  std::vector<CellHeld> cells(static_cast<std::size_t>(p->rows) * static_cast<std::size_t>(p->cols));
  const uint32_t key = key_of(panel);
  for (const auto& [label, v] : volumes) {
    // A home outside the panel's rows and columns is skipped, since its position would fall
    // outside the vector or on another cell.
    if (key_of(v.home.panel_id) != key || v.home.row < 0 || v.home.row >= p->rows || v.home.col < 0 ||
        v.home.col >= p->cols)
      continue;
    // Row after row: with 24 columns, row 2 and column 5 go to position 2 * 24 + 5 = 53. A mounted
    // volume still fills its home cell, marked by in_drive.
    cells[static_cast<std::size_t>(v.home.row) * static_cast<std::size_t>(p->cols) +
          static_cast<std::size_t>(v.home.col)] = CellHeld{label, v.scratch, v.cleaning, v.in_drive};
  }
  index_.keep_cells(panel, cells);
  return cells;
}

Volume* Model::take_scratch(POOL pool, MEDIA_TYPE wanted, const Drive& drive, LOCKID lock,
                            const std::function<bool(const LSMID&)>& usable) {
  catch_up_indexes();
  const Label* best = nullptr;
  // Lock id 0 stands for volumes that nobody has locked. When the caller has no lock, both entries
  // are 0 and the loop below asks only once.
  const LOCKID locks[] = {0, lock};
  const uint32_t acs = key_of(drive.id.panel_id.lsm_id.acs);
  // The LSM keys of one ACS are contiguous: for ACS 1 they run from 0x0100 to 0x01FF, and the walk
  // stops when the upper bits change.
  for (auto l = lsms.lower_bound(acs << 8); l != lsms.end() && l->first >> 8 == acs; ++l) {
    if (!usable(l->second.id)) continue;
    for (const MediaType& m : media) {
      if ((wanted != ANY_MEDIA_TYPE && m.code != wanted) || !compatible(m.code, drive.type)) continue;
      for (std::size_t i = 0; i < (lock == 0 ? 1 : 2); ++i) {
        const Label* label = index_.first_scratch(pool, m.code, l->second.id, locks[i]);
        if (label != nullptr && (best == nullptr || *label < *best)) best = label;
      }
    }
  }
  if (best == nullptr) return nullptr;
  // best points to a label held by the index, so it is copied before the table is edited.
  const Label label = *best;
  return volumes.edit(label);
}

void Model::catch_up_indexes() const {
  bool renumber = false;
  // Any panel change leads to a full rebuild, because the cells are numbered over all the panels
  // together.
  panels.catch_up([&](const uint32_t&, const Panel*, const Panel*) { renumber = true; }, [&] { renumber = true; });
  volumes.catch_up(
      [&](const Label&, const Volume* seen, const Volume* now) {
        // With a rebuild due, single changes need not be applied; the volumes are all added again
        // below.
        if (renumber) return;
        if (seen != nullptr) index_.remove(*seen);
        if (now != nullptr) index_.add(*now);
      },
      [&] { renumber = true; });
  if (!renumber) return;
  std::vector<Panel> in_order;
  for (const auto& [key, p] : panels) in_order.push_back(p);
  index_.number_cells(in_order);
  for (const auto& [label, v] : volumes) index_.add(v);
}

// Pointers obtained from edit() must not be written through after this: the tables have been told
// that those entries are finished.
void Model::settle_indexes() const {
  panels.end_lending();
  volumes.end_lending();
  catch_up_indexes();
}

void Model::open_change() {
  settle_indexes();
  before_ = Scalars{server_state, next_lock_id};
  each_table([](auto& t) { t.open_change(); });
}

void Model::close_change() {
  each_table([](auto& t) { t.close_change(); });
  settle_indexes();
}

void Model::split_change() {
  at_split_ = Scalars{server_state, next_lock_id};
  each_table([](auto& t) { t.split_change(); });
}

void Model::keep_first_part() {
  // A later undo now stops at the split. If next_lock_id was 5 at the opening, 7 at the split and
  // is 9 now, undo_change() restores 7; without this step it would restore 5.
  before_ = at_split_;
  each_table([](auto& t) { t.keep_first_part(); });
}

void Model::undo_change() {
  server_state = before_.server_state;
  next_lock_id = before_.next_lock_id;
  each_table([](auto& t) { t.undo(); });
  // Comes after the tables are restored, so that the index follows them back.
  settle_indexes();
}

// Accepts the same characters and length as MediaShelf::safe_label; a label allowed only here
// would get no device path.
bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > EXTERNAL_LABEL_SIZE) return false;
  for (char c : label) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '#' ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A label of full length may have no NUL, hence the bound in the loop. The characters are not
// checked; callers use valid_label for that.
std::string label_of(const VOLID& id) {
  std::size_t n = 0;
  while (n < EXTERNAL_LABEL_SIZE && id.external_label[n] != '\0') ++n;
  return std::string(id.external_label, n);
}

VOLID volid_of(const Label& label) {
  // Starts zeroed, so a shorter label is followed by NULs.
  VOLID id{};
  const std::string text = label.str();
  std::memcpy(id.external_label, text.data(), std::min<std::size_t>(text.size(), EXTERNAL_LABEL_SIZE));
  return id;
}

std::ostream& operator<<(std::ostream& out, const Label& l) { return out << l.str(); }
std::ostream& operator<<(std::ostream& out, const CompactString& s) { return out << s.view(); }

}  // namespace ssisim::library
