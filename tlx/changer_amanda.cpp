// tlx changer amanda CONFIG -info|-slot SLOT|-reset|-eject|-search LABEL|-label LABEL:
// the older Amanda changer script contract. The first line of standard
// output is "<slot> <rest>": the device after a load, a message otherwise.
// Exit status 0 success, 1 the slot is empty or bad (or the label is not in
// the changer), 2 a fatal error.
#include <cstdio>

#include "changer.h"
#include "changer_contracts.h"
#include "changer_setup.h"
#include "commands.h"
#include "exit_status.h"
#include "ids.h"

namespace {

constexpr int AMANDA_OK = 0;
constexpr int AMANDA_SLOT = 1;
constexpr int AMANDA_FATAL = 2;

int st_answer(int slot, const std::string& rest, int status) {
  std::printf("%d %s\n", slot, rest.c_str());
  std::fflush(stdout);
  return status;
}

// A fatal failure of a changer step.
int st_fatal(int slot, const ChangerResult& r) { return st_answer(slot, r.message, AMANDA_FATAL); }

struct Amanda {
  Context& ctx;
  ChangerSetup& setup;
  Changer changer;
  std::string device;

  int storage() const { return setup.config.storage_slots(); }
  int current() const {
    int c = setup.memory->current;
    return c >= 1 && c <= storage() ? c : 1;
  }

  // Where -slot's word points, 0 when it is no slot of the map.
  int target(const std::string& word) const {
    int c = current();
    if (word == "current") return c;
    if (word == "next" || word == "advance") return c % storage() + 1;
    if (word == "prev") return c == 1 ? storage() : c - 1;
    if (word == "first") return 1;
    if (word == "last") return storage();
    std::optional<int> n = changer_number(word);
    return n && *n >= 1 && *n <= storage() ? *n : 0;
  }

  bool remember(int slot, ChangerResult& r) {
    setup.memory->current = slot;
    setup.memory->changed();
    if (setup.memory->save()) return true;
    r = {AMANDA_FATAL, setup.memory->error()};
    return false;
  }

  // Puts `slot` in the drive: unloads another volume first; an empty slot
  // leaves the drive empty and answers AMANDA_SLOT.
  int load(int slot, bool advance_only) {
    ChangerResult r;
    if (!remember(slot, r)) return st_fatal(slot, r);
    if (advance_only) return st_answer(slot, device, AMANDA_OK);
    ChangerView view;
    r = changer.look(view, false);
    if (!r.ok()) return st_fatal(slot, r);
    const ChangerDriveState* drive = view.drive(setup.config.amanda_drive);
    if (!drive->label.empty() && drive->home_slot == slot) return st_answer(slot, device, AMANDA_OK);
    if (!drive->label.empty()) {
      int landed = 0;
      r = changer.unload(0, setup.config.amanda_drive, landed);
      if (!r.ok()) return st_fatal(slot, r);
    }
    // The unload may have filled the slot (a volume returned home to it).
    r = changer.look(view, false);
    if (!r.ok()) return st_fatal(slot, r);
    if (view.slots[static_cast<size_t>(slot - 1)].empty())
      return st_answer(slot, "slot " + std::to_string(slot) + " is empty", AMANDA_SLOT);
    r = changer.load(slot, setup.config.amanda_drive);
    if (!r.ok()) return st_answer(slot, r.message, r.exit_status == EXIT_REFUSED ? AMANDA_SLOT : AMANDA_FATAL);
    return st_answer(slot, device, AMANDA_OK);
  }

  int info() {
    ChangerView view;
    ChangerResult r = changer.look(view, false);
    if (!r.ok()) return st_fatal(current(), r);
    // current slot, number of slots, can go backwards, searchable
    return st_answer(current(), std::to_string(storage()) + " 1 1", AMANDA_OK);
  }

  int eject() {
    ChangerView view;
    ChangerResult r = changer.look(view, false);
    if (!r.ok()) return st_fatal(current(), r);
    if (view.drive(setup.config.amanda_drive)->label.empty())
      return st_answer(current(), "drive was not loaded", AMANDA_SLOT);
    int landed = 0;
    r = changer.unload(0, setup.config.amanda_drive, landed);
    if (!r.ok()) return st_fatal(current(), r);
    return st_answer(landed > 0 ? landed : current(), device, AMANDA_OK);
  }

  int search(const std::string& label) {
    if (!parse_volume(label)) return st_answer(0, volume_label_problem(label), AMANDA_SLOT);
    ChangerView view;
    ChangerResult r = changer.look(view, false);
    if (!r.ok()) return st_fatal(current(), r);
    int slot = Changer::slot_of_label(view, label);
    const ChangerDriveState* drive = view.drive(setup.config.amanda_drive);
    if (slot == 0 && drive->label == label) slot = drive->home_slot;
    if (slot == 0) return st_answer(0, "label " + label + " is not in the changer", AMANDA_SLOT);
    return load(slot, false);
  }
};

int st_amanda(Context& ctx, const std::string& config_path, const std::vector<std::string>& args) {
  // A fatal time-out answers like every fatal error.
  ctx.no_answer_exit = AMANDA_FATAL;
  ctx.no_answer_stdout = [](const std::string& message) { return "0 " + message + "\n"; };
  const std::string op = args.empty() ? "" : args[0];
  bool takes_word = op == "-slot" || op == "-search" || op == "-label";
  bool alone = op == "-info" || op == "-reset" || op == "-eject";
  if (!(takes_word && args.size() == 2) && !(alone && args.size() == 1))
    return st_answer(0, "usage: tlx changer amanda CONFIG -info|-slot SLOT|-reset|-eject|-search LABEL|-label LABEL",
                     AMANDA_FATAL);
  std::string error;
  int failure = EXIT_USAGE;  // fatal either way
  std::optional<ChangerSetup> setup = set_up_changer(ctx, config_path, error, failure);
  if (!setup) return st_answer(0, error, AMANDA_FATAL);
  auto drive = setup->config.drives.find(setup->config.amanda_drive);
  if (drive == setup->config.drives.end())
    return st_answer(0,
                     "drive index " + std::to_string(setup->config.amanda_drive) + " (amanda-drive) is not in " +
                         config_path,
                     AMANDA_FATAL);
  Amanda amanda{ctx, *setup, Changer(ctx, setup->config, *setup->memory), ""};
  amanda.device = drive->second.device.empty() ? text_of(drive->second.drive) : drive->second.device;

  if (op == "-info") return amanda.info();
  if (op == "-reset") return amanda.load(1, false);
  if (op == "-eject") return amanda.eject();
  if (op == "-search") return amanda.search(args[1]);
  if (op == "-label") {
    // The server knows every label by its barcode; nothing to record.
    if (!parse_volume(args[1])) return st_answer(amanda.current(), volume_label_problem(args[1]), AMANDA_SLOT);
    return st_answer(amanda.current(), amanda.device, AMANDA_OK);
  }
  int slot = amanda.target(args[1]);
  if (slot == 0)
    return st_answer(0,
                     "slot " + args[1] + " is not a slot of the changer (1 to " + std::to_string(amanda.storage()) +
                         ")",
                     AMANDA_SLOT);
  return amanda.load(slot, args[1] == "advance");
}

}  // namespace

void add_changer_amanda(CLI::App& changer, Context& ctx) {
  auto config = std::make_shared<std::string>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* sub =
      add_command(changer, ctx,
                  {"amanda", "The older Amanda changer script contract", Needs::own_config, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, config, args] { return st_amanda(ctx, *config, *args); });
  sub->add_option("CONFIG", *config, "The changer configuration file")->required();
  sub->add_option("ARGS", *args, "-info, -slot SLOT, -reset, -eject, -search LABEL or -label LABEL");
}
