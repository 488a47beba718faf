// The state of the simulated tape library: its components, the volumes and
// where they are, the scratch pools, the cleaning cartridges, the volumes
// waiting in CAPs and the locks; and the line-based inventory text that
// describes such a state (docs/inventory.md), read and written here.
//
// The same text is the form in which the state is kept in the state file, so
// that a state read back is exactly the state written.
#ifndef SSISIM_LIBRARY_MODEL_H
#define SSISIM_LIBRARY_MODEL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "acs_query.h"
#include "defs.h"
#include "identifier.h"
#include "library/compact_string.h"
#include "library/index.h"
#include "library/label.h"
#include "library/table.h"

namespace ssisim::library {

// Limits of an inventory. The media and drive type tables and their
// compatibility lists are bounded by the query record that reports them; the
// rest keeps a malformed or hostile file from exhausting memory.
constexpr std::size_t MAX_LINE_LENGTH = 1024;
// A library of 1,000,000 volumes is a supported size: its inventory is about
// 40 MB, its state some 70 MB, the model about 110 bytes a volume.
constexpr std::size_t MAX_INVENTORY_BYTES = 128u << 20;
constexpr const char* MAX_INVENTORY_TEXT = "128 MiB";
constexpr std::size_t MAX_VOLUMES = 1000000;
constexpr std::size_t MAX_COMPONENTS = 10000;  // of each kind: ACSs, LSMs, panels, CAPs, drives, ports, pools
constexpr int MAX_PANEL_ROWS = 100;
constexpr int MAX_PANEL_COLS = 100;
constexpr int MAX_CAP_SIZE = 1000;
constexpr POOL MAX_POOL_ID = 65534;
constexpr std::size_t MAX_USER_LENGTH = USERID_SIZE - 1;

struct MediaType {
  MEDIA_TYPE code = 0;
  std::string name;  // at most MEDIA_TYPE_NAME_LEN - 1 characters
  CLN_CART_CAPABILITY clean = CLN_CART_NEVER;
  int32_t max_cleaning_usage = 0;
  std::vector<DRIVE_TYPE> drive_types;  // drive types that can read it
};

struct DriveType {
  DRIVE_TYPE code = 0;
  std::string name;
};

// A lock held on a drive or a volume; id 0 means not locked.
struct LockHold {
  LOCKID id = 0;
  CompactString user;
  int64_t since = 0;  // seconds since the epoch at which it was granted
};

struct Acs {
  ACS id = 0;
  STATE state = STATE_ONLINE;
};

struct Lsm {
  LSMID id{};
  STATE state = STATE_ONLINE;
};

struct Panel {
  PANELID id{};
  int rows = 0;
  int cols = 0;
};

struct WaitingVolume {
  std::string label;
  MEDIA_TYPE media = 0;
};

struct Cap {
  CAPID id{};
  uint16_t size = 1;
  CAP_PRIORITY priority = 0;
  CAP_MODE mode = CAP_MODE_MANUAL;
  STATE state = STATE_ONLINE;
  std::vector<WaitingVolume> waiting;  // cartridges put into the CAP, to be entered
};

struct Drive {
  DRIVEID id{};
  DRIVE_TYPE type = 0;
  STATE state = STATE_ONLINE;
  std::string volume;  // label of the mounted volume, empty when the drive is empty
  LockHold lock;
};

struct Port {
  PORTID id{};
  STATE state = STATE_ONLINE;
};

struct Pool {
  POOL id = 0;
  uint32_t low_water_mark = 0;
  uint32_t high_water_mark = 0;
  uint32_t attributes = 0;
};

struct Volume {
  Label label;
  MEDIA_TYPE media = 0;
  CELLID home{};  // its cell; kept for it while it is in a drive
  bool in_drive = false;
  DRIVEID drive{};
  bool scratch = false;
  POOL pool = 0;  // meaningful when scratch
  bool cleaning = false;
  uint16_t max_use = 0;
  uint16_t cur_use = 0;
  LockHold lock;
};

// Keys that order identifiers the way they are listed.
uint32_t key_of(ACS acs);
uint32_t key_of(const LSMID& id);
uint32_t key_of(const PANELID& id);
uint32_t key_of(const CAPID& id);
uint32_t key_of(const DRIVEID& id);
uint32_t key_of(const PORTID& id);
uint64_t key_of(const CELLID& id);

// The tables change through their edit calls only; a change of the library
// is opened, then kept or undone, at a cost of what it touched.
struct Model {
  STATE server_state = STATE_RUN;
  LOCKID next_lock_id = 1;
  std::vector<MediaType> media;        // fixed by the inventory
  std::vector<DriveType> drive_types;  // fixed by the inventory
  Table<uint32_t, Acs> acss;
  Table<uint32_t, Lsm> lsms;
  Table<uint32_t, Panel, true> panels;  // followed, as the volumes, by the index
  Table<uint32_t, Cap> caps;
  Table<uint32_t, Drive> drives;
  Table<uint32_t, Port> ports;
  Table<POOL, Pool> pools;
  Table<Label, Volume, true> volumes;  // by label, in label order

  // Every table remembers what it is about to change, until the change is
  // kept (close_change) or put back (undo_change).
  void open_change();
  void close_change();
  void undo_change();
  // The change so far is being saved while edits go on (Table::split_change):
  // keep_first_part keeps what came before the split, the rest stays open;
  // undo_change puts back both.
  void split_change();
  void keep_first_part();
  STATE server_state_before() const { return before_.server_state; }
  LOCKID next_lock_id_before() const { return before_.next_lock_id; }

  template <typename F>
  void each_table(F&& f) {
    f(acss), f(lsms), f(panels), f(caps), f(drives), f(ports), f(pools), f(volumes);
  }

  const MediaType* find_media(MEDIA_TYPE code) const;
  const DriveType* find_drive_type(DRIVE_TYPE code) const;
  bool compatible(MEDIA_TYPE code, DRIVE_TYPE drive) const;
  // True when `cell` lies on a panel of the library.
  bool cell_exists(const CELLID& cell) const;
  // Cells of the panels of one LSM that hold no volume and are no volume's
  // home, in panel, row, column order.
  int free_cells(const LSMID& lsm) const;
  bool first_free_cell(const LSMID& lsm, CELLID& out) const;
  // Labels of the scratch volumes in `pool`.
  uint32_t pool_volume_count(POOL pool) const;
  // What the volumes homed on `panel` are (zeros for no such panel).
  PanelCounts panel_counts(const PANELID& panel) const;
  // The volume in each cell of `panel`, row after row; empty for no such
  // panel. The first call for a panel looks at every volume; the answer is
  // then kept up to date, for the last few panels asked for, at the cost
  // of what changes.
  std::vector<CellHeld> panel_cells(const PANELID& panel) const;
  // The scratch volume a mount into `drive` takes from `pool` (-1: from any
  // pool), to change: the first in label order that is not in a drive, of
  // `wanted` (or, for ANY_MEDIA_TYPE, of any media type) that the drive
  // reads, homed in the drive's ACS in an LSM for which `usable` is true,
  // and locked by no lock or by `lock`; null when there is none.
  Volume* take_scratch(POOL pool, MEDIA_TYPE wanted, const Drive& drive, LOCKID lock,
                       const std::function<bool(const LSMID&)>& usable);

  // Brings the volume indexes up to the tables; every lookup that uses them
  // does so first. Such a lookup, const as it is, writes the indexes: like
  // a change, it needs the model to itself (one thread at a time).
  void catch_up_indexes() const;
  // Says that no entry handed out by edit will change any more, though the
  // change stays open (a request's handler is done with them): later
  // lookups no longer look at them again. A change that stays open over
  // many requests keeps its lookups as cheap as a short one's.
  void end_edits() const { settle_indexes(); }

 private:
  struct Scalars {
    STATE server_state = STATE_RUN;
    LOCKID next_lock_id = 1;
  } before_, at_split_;
  // Derived from the panels and volumes, and so kept level by lookups too.
  mutable VolumeIndex index_;
  void settle_indexes() const;
};

// Reads an inventory given in pieces as they arrive (lines may span them):
// feed() each piece, then finish(). False, with "line N: reason" in
// `error`, as soon as the text is not a valid inventory; `model` is then
// unspecified. The text read so far is not kept.
class InventoryParser {
 public:
  explicit InventoryParser(Model& model);  // empties `model`
  ~InventoryParser();
  InventoryParser(const InventoryParser&) = delete;
  InventoryParser& operator=(const InventoryParser&) = delete;
  bool feed(std::string_view piece, std::string& error);
  bool finish(std::string& error);

 private:
  struct Impl;
  Model& model_;
  std::unique_ptr<Impl> impl_;
};

// Reads an inventory. False with "line N: reason" in `error` when the text is
// not a valid inventory; `model` is then unspecified.
bool parse_inventory(std::string_view text, Model& model, std::string& error);
// The built-in inventory (the shipped example library).
std::string_view builtin_inventory();
// Reads an inventory file (at most MAX_INVENTORY_BYTES).
bool load_inventory_file(const std::string& path, Model& model, std::string& error);
// Writes `model` as inventory text that parse_inventory reads back to the
// same model.
std::string write_inventory(const Model& model);
// The inventory lines of single entries, as write_inventory writes them.
std::string server_line(const Model& model);
std::string next_lock_line(const Model& model);
std::string drive_type_line(const DriveType& d);
std::string media_line(const MediaType& t);
std::string acs_line(const Acs& a);
std::string lsm_line(const Lsm& l);
std::string panel_line(const Panel& p);
std::string cap_line(const Cap& c);
std::string drive_line(const Drive& d);
std::string port_line(const Port& p);
std::string pool_line(const Pool& p);
std::string volume_line(const Volume& v);
// The cartridges waiting in a CAP, a line each; empty when there are none.
std::string waiting_lines(const Cap& c);

// A valid volume label: 1 to 6 characters, letters, digits and "$#-_".
bool valid_label(std::string_view label);
// The label of a VOLID record: up to 6 characters, cut at the first NUL.
std::string label_of(const VOLID& id);
VOLID volid_of(const Label& label);

}  // namespace ssisim::library

#endif
