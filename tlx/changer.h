// The changer: the library seen through a slot map (changer_config.h),
// with loads and unloads of slots mapped onto mounts and dismounts. The
// contracts of backup programs (changer_bacula.cpp, changer_amanda.cpp)
// are written on top of it.
//
// A volume's home slot is the slot of the cell the server keeps for it;
// while the volume is in a drive the server reports only the drive, so the
// changer remembers the home slots it has seen (changer_memory.h).
#ifndef TOLMA_TLX_CHANGER_H
#define TOLMA_TLX_CHANGER_H

#include <string>
#include <vector>

#include "changer_config.h"
#include "changer_memory.h"
#include "exchange.h"

struct ChangerDriveState {
  int index = 0;
  DRIVEID drive{};
  std::string label;  // the volume in the drive, "" when empty
  int home_slot = 0;  // its home slot, 0 when not known
};

struct ChangerView {
  std::vector<std::string> slots;           // slot n at [n - 1]: the label in it, "" when empty
  std::vector<ChangerDriveState> drives;    // by drive index
  int io_slots = 0;                         // import/export slots (CAP cells); only with CAPs asked
  std::vector<std::pair<CAPID, int>> caps;  // each CAP and its cells, in the file's order; only with CAPs asked
  const ChangerDriveState* drive(int index) const;
};

// The result of a changer step: EXIT_OK, or the exit status and a message.
struct ChangerResult {
  int exit_status = 0;
  std::string message;
  bool ok() const { return exit_status == 0; }
};

class Changer {
 public:
  Changer(const Context& ctx, const ChangerConfig& config, ChangerMemory& memory)
      : ctx_(ctx), config_(config), memory_(memory) {}

  // Reads the slots and drives (and the CAP sizes when `caps`), and updates
  // the remembered home slots.
  ChangerResult look(ChangerView& view, bool caps);
  // Loads storage slot `slot` into drive `index`. Loading the slot a drive
  // already holds succeeds without a request. A volume in the drive whose
  // home slot is not known is unloaded first, and the message of the
  // success says where it went.
  ChangerResult load(int slot, int index);
  // Unloads drive `index`; `slot` (0 for any) is where the caller expects
  // the volume to go. An empty drive is a success. `landed` is the slot the
  // volume went to (0 when not in the map).
  ChangerResult unload(int slot, int index, int& landed);
  // Moves a cartridge between a storage slot and an import/export slot:
  // storage to import/export ejects the slot's volume through that slot's
  // CAP; import/export to storage enters what waits in the CAP (the server
  // puts each volume in a free cell of its choosing). `said` tells what
  // happened. Slot to slot, or CAP to CAP, is refused with the reason.
  ChangerResult transfer(int from, int to, std::string& said);
  // The slot of `label`, 0 when no slot holds it.
  static int slot_of_label(const ChangerView& view, const std::string& label);

  const ChangerConfig& config() const { return config_; }

 private:
  ChangerResult failed(const std::string& what, const Outcome& o) const;
  // Checks a remembered home against the slot map: its slot is the slot of
  // its cell in the map as it stands (updated when the map changed); false
  // when the cell is no slot of the map.
  bool home_in_map(ChangerHome& home);
  const Context& ctx_;
  const ChangerConfig& config_;
  ChangerMemory& memory_;
};

#endif
