// Indexes of the library model's volumes, so that an enter finds its cell
// and a scratch mount its volume without walking the library:
//   - the cells that are some volume's home, as runs of consecutive cell
//     numbers (every cell of the library numbered in panel, row, column
//     order), and how many there are in each LSM;
//   - the scratch volumes not in a drive, in label order, by pool (and
//     once more under "any pool"), media type, home LSM and lock id;
//   - the count of scratch volumes in each pool;
//   - what each panel holds: its volumes, scratch volumes, cleaning
//     cartridges and volumes in a drive;
//   - for the few panels asked for last, the volume in each cell.
// The model keeps it level with its tables (Table::catch_up).
#ifndef SSISIM_LIBRARY_INDEX_H
#define SSISIM_LIBRARY_INDEX_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "identifier.h"
#include "library/label.h"

namespace ssisim::library {

struct Panel;
struct Volume;

// The volumes homed on one panel.
struct PanelCounts {
  uint32_t volumes = 0;
  uint32_t scratch = 0;
  uint32_t cleaning = 0;
  uint32_t in_drive = 0;  // their cells kept for them
};

// The volume whose home a cell is; an empty label for none.
struct CellHeld {
  Label label;
  bool scratch = false;
  bool cleaning = false;
  bool in_drive = false;
};

class VolumeIndex {
 public:
  // How many panels' cells are kept (kept_cells) at most.
  static constexpr std::size_t MAX_KEPT_PANELS = 4;

  // Numbers the cells of `panels` (ordered by key); forgets every volume.
  void number_cells(const std::vector<Panel>& panels);
  void add(const Volume& v);
  void remove(const Volume& v);

  // The first cell of the LSM that is no volume's home, in panel, row,
  // column order; false when every cell is taken.
  bool first_free_cell(const LSMID& lsm, CELLID& cell) const;
  // The cells of the LSM that are no volume's home.
  int free_cells(const LSMID& lsm) const;
  uint32_t scratch_count(POOL pool) const;
  // Zeros for a panel the library has not.
  PanelCounts panel_counts(const PANELID& panel) const;
  // A panel's cells, row after row, kept up to date from now on as the
  // volumes change (for the last MAX_KEPT_PANELS panels kept); `cells` as
  // the volumes stand, rows * cols of them.
  void keep_cells(const PANELID& panel, std::vector<CellHeld> cells);
  // The cells of a panel kept, which counts as asked for last; null when
  // they are not kept.
  const std::vector<CellHeld>* kept_cells(const PANELID& panel);
  // The first label, in label order, of the scratch volumes not in a drive
  // of `pool` (-1: of any pool), `media`, homed in `lsm` and holding lock id
  // `lock`; null when there is none.
  const Label* first_scratch(POOL pool, MEDIA_TYPE media, const LSMID& lsm, LOCKID lock) const;

 private:
  struct PanelCells {
    PANELID id{};
    uint32_t key = 0;    // the panel's key
    uint64_t first = 0;  // number of its first cell
    int rows = 0;
    int cols = 0;
  };
  // The panel of `key` in panels_; null when there is none.
  const PanelCells* panel_of(uint32_t key) const;
  // The number of a cell; false when it lies on no panel.
  bool number_of(const CELLID& cell, uint64_t& n) const;
  // The volume counted on its panel (by `step` +1 or -1).
  void count_on_panel(const Volume& v, int step);
  // The volume put into (or taken out of) its cell on a panel kept.
  void follow_kept(const Volume& v, bool added);
  void take_cell(uint64_t n, uint32_t lsm);
  void free_cell(uint64_t n, uint32_t lsm);

  using ScratchKey = std::tuple<POOL, MEDIA_TYPE, uint32_t, LOCKID, Label>;
  static ScratchKey scratch_key(POOL pool, const Volume& v);

  std::vector<PanelCells> panels_;         // by key, and so by first cell
  std::vector<PanelCounts> panel_counts_;  // as panels_
  struct Kept {
    uint32_t key = 0;  // the panel's
    std::vector<CellHeld> cells;
  };
  std::vector<Kept> kept_;                                       // the panels kept, the one asked for last at the end
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> lsm_cells_;  // LSM key: its cells [first, end)
  std::map<uint64_t, uint64_t> taken_;                           // runs of homes: first cell -> end
  std::map<uint64_t, int> shared_;        // a cell that is the home of more volumes: how many more
  std::map<uint32_t, int> taken_in_lsm_;  // LSM key: cells that are homes
  std::set<ScratchKey> scratch_;
  std::map<POOL, uint32_t> scratch_count_;
};

}  // namespace ssisim::library

#endif
