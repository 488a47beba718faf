// The changer configuration file: which cells are the changer's slots, in
// which order, which drive each drive index names, which CAPs are the
// import/export slots, and where the changer keeps what it remembers.
//
//   socket PORT                     the gateway's socket
//   timeout SECONDS                 how long one changer call may take
//   state FILE                      where the home slots of volumes are kept
//   panel A,L,P rows=R cols=C       storage slots: the cells of a panel
//   panel A,L,P1-P2 rows=R cols=C   ... of several panels of the same shape
//   drive INDEX A,L,P,D [DEVICE]    drive index INDEX (0, 1, ...) and its device
//   cap A,L,C                       import/export slots: the cells of a CAP
//   amanda-drive INDEX              the drive the Amanda contract uses (default 0)
//
// Slots are numbered from 1: the panels in the order of their lines, in
// each panel row by row and in a row column by column; the import/export
// slots follow the last storage slot, CAP by CAP in the order of their
// lines. The numbering depends on the file alone.
//
// A changer has at most MAX_CHANGER_SLOTS storage slots and
// MAX_CHANGER_CAPS CAPs; a file that describes more is refused.
#ifndef TOLMA_TLX_CHANGER_CONFIG_H
#define TOLMA_TLX_CHANGER_CONFIG_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "identifier.h"

constexpr int MAX_CHANGER_SLOTS = 1000000;
constexpr int MAX_CHANGER_CAPS = 1000;

struct ChangerPanel {
  PANELID panel;
  int rows = 0;
  int cols = 0;
};

struct ChangerDrive {
  DRIVEID drive;
  std::string device;  // empty when the line names none
};

struct ChangerConfig {
  std::string socket;
  std::optional<double> timeout;
  std::string state_file;
  std::vector<ChangerPanel> panels;    // in slot order; added with add_panel
  std::map<int, ChangerDrive> drives;  // by drive index
  std::vector<CAPID> caps;
  int amanda_drive = 0;

  // The number of storage slots.
  int storage_slots() const;
  // The cell of storage slot `slot` (1 to storage_slots()).
  std::optional<CELLID> cell_of(int slot) const;
  // The storage slot of `cell`, or 0 when the cell is not one of them.
  int slot_of(const CELLID& cell) const;

  // Adds a panel after the others; false when the panel is there already.
  // The slot lookups above take time logarithmic in the number of panels.
  bool add_panel(const ChangerPanel& panel);

 private:
  std::vector<int> first_slot_;                    // of each panel, by its place in `panels`
  std::unordered_map<uint32_t, size_t> panel_at_;  // panel key -> place in `panels`
  int slots_ = 0;
};

// Reads the file. On failure returns std::nullopt with `error` set to
// "FILE:LINE: reason" (or "FILE: reason").
std::optional<ChangerConfig> read_changer_config(const std::string& path, std::string& error);
// The same for a text already read; `name` stands for the file in errors.
std::optional<ChangerConfig> parse_changer_config(const std::string& text, const std::string& name, std::string& error);

#endif
