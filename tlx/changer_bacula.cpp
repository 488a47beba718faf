// tlx changer bacula CONFIG COMMAND SLOT ARCHIVE DRIVE_INDEX: the
// autochanger script contract of Bacula and Bareos ("Changer Command").
// Answers on standard output, messages on standard error; exit status 0 on
// success, else that of tlx (1 refused or impossible, 2 usage or
// configuration, 3 no answer).
#include <cstdio>

#include "changer.h"
#include "changer_contracts.h"
#include "changer_setup.h"
#include "commands.h"
#include "exit_status.h"

namespace {

// The numbers stay text until st_bacula converts them, so that an error message can quote what was
// typed. SLOT and DRIVE_INDEX may be absent and then count as 0. archive is only filled, to hold
// the place before DRIVE_INDEX.
struct BaculaArgs {
  std::string config;
  std::string command;
  std::string slot = "0";
  std::string archive;
  std::string drive = "0";
};

int st_fail(const std::string& message, int status) {
  std::fprintf(stderr, "tlx: changer bacula: %s\n", message.c_str());
  return status;
}

// Drives come first, then storage slots, then import/export slots, whose numbers go on after the
// last storage slot: with 40 storage slots and io_slots 2 the last lines are I:41:E and I:42:E.
std::string st_listall(const ChangerView& view) {
  std::string out;
  for (const ChangerDriveState& d : view.drives) {
    out += "D:" + std::to_string(d.index);
    // A full drive prints its home slot before the label, as in D:0:F:12:A00001; the slot is 0
    // when the home is not known.
    out += d.label.empty() ? ":E\n" : ":F:" + std::to_string(d.home_slot) + ":" + d.label + "\n";
  }
  for (size_t i = 0; i < view.slots.size(); ++i)
    out += "S:" + std::to_string(i + 1) + (view.slots[i].empty() ? ":E\n" : ":F:" + view.slots[i] + "\n");
  // The server does not report what a CAP holds: its cells show empty.
  for (int k = 0; k < view.io_slots; ++k) out += "I:" + std::to_string(view.slots.size() + 1 + k) + ":E\n";
  return out;
}

int st_bacula(Context& ctx, const BaculaArgs& a) {
  static const char* const known[] = {"load", "unload", "loaded", "list", "listall", "slots", "transfer"};
  bool is_known = false;
  for (const char* k : known) is_known = is_known || a.command == k;
  if (!is_known) return st_fail("unknown command \"" + a.command + "\"", EXIT_USAGE);
  std::optional<int> slot = changer_number(a.slot);
  if (!slot) return st_fail("slot \"" + a.slot + "\" is not a slot number", EXIT_USAGE);
  std::optional<int> index = changer_number(a.drive);
  if (!index) return st_fail("drive index \"" + a.drive + "\" is not a number", EXIT_USAGE);

  std::string error;
  int failure = EXIT_USAGE;
  std::optional<ChangerSetup> setup = set_up_changer(ctx, a.config, error, failure, false);
  if (!setup) return st_fail(error, failure);
  const ChangerConfig& config = setup->config;
  // Without CAPs the number of slots is the file's alone: no server call,
  // so that a gateway that is down does not make it 0.
  if (a.command == "slots" && config.caps.empty()) {
    std::printf("%d\n", config.storage_slots());
    return EXIT_OK;
  }
  if (changer_gateway_refuses(ctx, error)) return st_fail(a.command + ": " + error, EXIT_NO_ANSWER);
  bool uses_drive = a.command == "load" || a.command == "unload" || a.command == "loaded";
  if (uses_drive && config.drives.count(*index) == 0)
    return st_fail("drive index " + a.drive + " is not in " + a.config, EXIT_USAGE);
  int storage = config.storage_slots();
  if (a.command == "load" && (*slot < 1 || *slot > storage))
    return st_fail("slot " + a.slot + " is not a storage slot (1 to " + std::to_string(storage) + ")", EXIT_USAGE);
  // An unload names a slot, but the server takes the volume to its home
  // cell whatever the slot: a slot that is no longer in the map (it was
  // answered before the map shrank) still empties the drive.

  Changer changer(ctx, config, *setup->memory);
  ChangerView view;
  ChangerResult r;
  std::string out;
  if (a.command == "transfer") {
    // transfer SLOT DESTINATION: the destination slot stands where the
    // archive device stands for the other commands.
    std::optional<int> to = changer_number(a.archive);
    if (!to) return st_fail("transfer: destination slot \"" + a.archive + "\" is not a slot number", EXIT_USAGE);
    std::string said;
    r = changer.transfer(*slot, *to, said);
    if (r.ok()) std::fprintf(stderr, "tlx: changer bacula: %s\n", said.c_str());
  } else if (a.command == "load") {
    r = changer.load(*slot, *index);
    if (r.ok() && !r.message.empty()) std::fprintf(stderr, "tlx: changer bacula: %s\n", r.message.c_str());
  } else if (a.command == "unload") {
    int landed = 0;
    r = changer.unload(*slot, *index, landed);
    if (r.ok() && !r.message.empty()) std::fprintf(stderr, "tlx: changer bacula: %s\n", r.message.c_str());
  } else {
    r = changer.look(view, a.command == "listall" || a.command == "slots");
    if (r.ok() && a.command == "loaded") {
      const ChangerDriveState* d = view.drive(*index);
      // A volume whose home slot is not known is none of the caller's: the
      // drive reads as empty, and a load takes the volume out first.
      out = std::to_string(d->label.empty() ? 0 : d->home_slot) + "\n";
    } else if (r.ok() && a.command == "list") {
      for (size_t i = 0; i < view.slots.size(); ++i)
        if (!view.slots[i].empty()) out += std::to_string(i + 1) + ":" + view.slots[i] + "\n";
      for (const ChangerDriveState& d : view.drives)
        if (!d.label.empty() && d.home_slot > 0) out += std::to_string(d.home_slot) + ":" + d.label + "\n";
    } else if (r.ok() && a.command == "listall") {
      out = st_listall(view);
    } else if (r.ok()) {
      out = std::to_string(view.slots.size() + static_cast<size_t>(view.io_slots)) + "\n";
    }
  }
  if (!r.ok()) return st_fail(a.command + ": " + r.message, r.exit_status);
  std::fputs(out.c_str(), stdout);
  return EXIT_OK;
}

}  // namespace

void add_changer_bacula(CLI::App& changer, Context& ctx) {
  auto a = std::make_shared<BaculaArgs>();
  CLI::App* sub = add_command(changer, ctx,
                              {"bacula", "The autochanger script contract of Bacula and Bareos", Needs::own_config,
                               OPERATION_TIMEOUT_SECONDS},
                              [&ctx, a] { return st_bacula(ctx, *a); });
  sub->add_option("CONFIG", a->config, "The changer configuration file")->required();
  sub->add_option("COMMAND", a->command, "load, unload, loaded, list, listall, slots or transfer")->required();
  sub->add_option("SLOT", a->slot, "Slot number (%S)");
  sub->add_option("ARCHIVE", a->archive, "Archive device (%a), not used; for transfer the destination slot");
  sub->add_option("DRIVE_INDEX", a->drive, "Drive index (%d)");
}
