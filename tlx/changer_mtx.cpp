// tlx mtx -f CONFIG COMMAND [ARGS] [COMMAND [ARGS] ...]: the media changer
// program's command line and output, on the slot map of CONFIG, so that
// backup software that drives robots through that program (Amanda's
// robot changer, Bacula's mtx-changer script) drives the library
// unchanged. Commands: status, load SLOT [DRIVE], unload [SLOT] [DRIVE],
// transfer SLOT SLOT, inventory, eject, first|last|next|previous [DRIVE].
// Drives are numbered from 0 (the changer file's drive indexes), slots
// from 1; the CAPs' cells are the import/export elements after the last
// storage slot. Exit status 0, or 1 when a command failed (its message on
// standard error, the commands after it not run).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "changer.h"
#include "changer_setup.h"
#include "commands.h"
#include "exit_status.h"

namespace {

constexpr int MTX_FAILED = 1;

struct MtxArgs {
  std::string config;
  std::vector<std::string> words;
};

struct MtxFailure {
  std::string message;
};

class Mtx {
 public:
  Mtx(Context& ctx, ChangerSetup& setup, std::string config_name)
      : setup_(setup), changer_(ctx, setup.config, *setup.memory), name_(std::move(config_name)) {}

  // Runs the words one command after the other; false at the first failure.
  bool run(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size();) {
      const std::string& w = words[i++];
      auto number = [&](bool required, int fallback) {
        if (i < words.size()) {
          if (std::optional<int> n = changer_number(words[i])) {
            ++i;
            return *n;
          }
        }
        if (required) throw MtxFailure{w + ": a number is missing"};
        return fallback;
      };
      if (w == "nobarcode" || w == "noattach" || w == "invert") continue;
      if (w == "status") {
        status();
      } else if (w == "inventory") {
        // The server keeps its inventory up to date: nothing to scan.
      } else if (w == "load") {
        int slot = number(true, 0);
        load(slot, number(false, 0));
      } else if (w == "unload") {
        int slot = number(false, 0);
        unload(slot, number(false, 0));
      } else if (w == "eject") {
        unload(0, 0);
      } else if (w == "transfer") {
        int from = number(true, 0);
        transfer(from, number(true, 0));
      } else if (w == "first" || w == "last" || w == "next" || w == "previous") {
        step(w, number(false, 0));
      } else {
        throw MtxFailure{"unrecognized command '" + w + "'"};
      }
    }
    return true;
  }

 private:
  ChangerView look() {
    ChangerView view;
    ChangerResult r = changer_.look(view, true);
    if (!r.ok()) throw MtxFailure{r.message};
    return view;
  }

  int storage() const { return setup_.config.storage_slots(); }

  void status() {
    ChangerView view = look();
    const int io = view.io_slots;
    std::printf("  Storage Changer %s:%zu Drives, %d Slots ( %d Import/Export )\n", name_.c_str(), view.drives.size(),
                storage() + io, io);
    for (const ChangerDriveState& d : view.drives) {
      if (d.label.empty()) {
        std::printf("Data Transfer Element %d:Empty\n", d.index);
      } else if (d.home_slot > 0) {
        std::printf("Data Transfer Element %d:Full (Storage Element %d Loaded):VolumeTag = %s\n", d.index, d.home_slot,
                    d.label.c_str());
      } else {
        std::printf("Data Transfer Element %d:Full (Unknown Storage Element Loaded):VolumeTag = %s\n", d.index,
                    d.label.c_str());
      }
    }
    for (std::size_t i = 0; i < view.slots.size(); ++i) {
      if (view.slots[i].empty())
        std::printf("      Storage Element %zu:Empty\n", i + 1);
      else
        std::printf("      Storage Element %zu:Full :VolumeTag=%s\n", i + 1, view.slots[i].c_str());
    }
    // The server does not report what waits in a CAP: its cells show empty.
    for (int k = 0; k < io; ++k) std::printf("      Storage Element %d IMPORT/EXPORT:Empty\n", storage() + 1 + k);
    std::fflush(stdout);
  }

  void check_drive(int drive) {
    if (setup_.config.drives.count(drive) == 0)
      throw MtxFailure{"Invalid Data Transfer Element " + std::to_string(drive) + " (not in " + name_ + ")"};
  }

  void load(int slot, int drive) {
    check_drive(drive);
    if (slot < 1 || slot > storage())
      throw MtxFailure{"Invalid Storage Element " + std::to_string(slot) + ": the storage slots are 1 to " +
                       std::to_string(storage())};
    ChangerView view = look();
    const ChangerDriveState* d = view.drive(drive);
    // A volume whose home slot is not known is taken out first (the
    // changer's load does it): callers that read the status line of such
    // a drive, as mtx-changer's loaded does, take it for empty.
    if (!d->label.empty() && d->home_slot > 0)
      throw MtxFailure{"Drive " + std::to_string(drive) + " Full (Storage Element " + std::to_string(d->home_slot) +
                       " Loaded)"};
    if (view.slots[static_cast<std::size_t>(slot - 1)].empty())
      throw MtxFailure{"Storage Element " + std::to_string(slot) + " is Empty"};
    std::printf("Loading media from Storage Element %d into drive %d...", slot, drive);
    std::fflush(stdout);
    ChangerResult r = changer_.load(slot, drive);
    if (!r.ok()) {
      std::printf("failed\n");
      throw MtxFailure{r.message};
    }
    std::printf("done\n");
    std::fflush(stdout);
    if (!r.message.empty()) std::fprintf(stderr, "tlx: mtx: %s\n", r.message.c_str());
  }

  void unload(int slot, int drive) {
    check_drive(drive);
    ChangerView view = look();
    const ChangerDriveState* d = view.drive(drive);
    if (d->label.empty()) throw MtxFailure{"Data Transfer Element " + std::to_string(drive) + " is Empty"};
    const int to = slot > 0 ? slot : d->home_slot;
    std::printf("Unloading drive %d into Storage Element %d...", drive, to);
    std::fflush(stdout);
    int landed = 0;
    ChangerResult r = changer_.unload(slot, drive, landed);
    if (!r.ok()) {
      std::printf("failed\n");
      throw MtxFailure{r.message};
    }
    std::printf("done\n");
    std::fflush(stdout);
    // The server puts a volume back in its own cell, whatever slot was asked.
    if (landed != to)
      std::fprintf(stderr, "tlx: mtx: %s went to %s, not Storage Element %d\n", d->label.c_str(),
                   landed > 0 ? ("Storage Element " + std::to_string(landed)).c_str() : "a cell outside the slot map",
                   to);
  }

  void transfer(int from, int to) {
    std::string said;
    ChangerResult r = changer_.transfer(from, to, said);
    if (!r.ok()) throw MtxFailure{"transfer: " + r.message};
    std::fprintf(stderr, "tlx: mtx: %s\n", said.c_str());
  }

  // first, last, next, previous: the drive is unloaded when it holds a
  // volume, then loaded from the first or last full slot, or the next or
  // previous full slot after the one it held.
  void step(const std::string& how, int drive) {
    check_drive(drive);
    ChangerView view = look();
    const ChangerDriveState* d = view.drive(drive);
    const int was = d->label.empty() ? 0 : d->home_slot;
    const bool had = !d->label.empty();
    if (had) unload(0, drive);
    view = look();
    auto full = [&](int s) {
      return s >= 1 && s <= static_cast<int>(view.slots.size()) && !view.slots[static_cast<std::size_t>(s - 1)].empty();
    };
    int slot = 0;
    const int n = static_cast<int>(view.slots.size());
    if (how == "first" || (how == "next" && was == 0) || (how == "previous" && was == 0)) {
      for (int s = 1; s <= n && slot == 0; ++s) slot = full(s) ? s : 0;
    } else if (how == "last") {
      for (int s = n; s >= 1 && slot == 0; --s) slot = full(s) ? s : 0;
    } else if (how == "next") {
      for (int s = was + 1; s <= n && slot == 0; ++s) slot = full(s) ? s : 0;
    } else {
      for (int s = was - 1; s >= 1 && slot == 0; --s) slot = full(s) ? s : 0;
    }
    if (slot == 0) throw MtxFailure{"No More Media (" + how + ")"};
    load(slot, drive);
  }

  ChangerSetup& setup_;
  Changer changer_;
  std::string name_;
};

int st_mtx(Context& ctx, const MtxArgs& a) {
  if (a.words.empty()) {
    std::fprintf(
        stderr,
        "tlx: mtx: no command (status, load, unload, transfer, inventory, eject, first, last, next, previous)\n");
    return MTX_FAILED;
  }
  ctx.no_answer_exit = MTX_FAILED;  // a gateway that does not answer in time fails the command
  std::string error;
  int failure = EXIT_USAGE;
  std::optional<ChangerSetup> setup = set_up_changer(ctx, a.config, error, failure);
  if (!setup) {
    std::fprintf(stderr, "tlx: mtx: %s\n", error.c_str());
    return MTX_FAILED;
  }
  Mtx mtx(ctx, *setup, a.config);
  try {
    mtx.run(a.words);
  } catch (const MtxFailure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "tlx: mtx: %s\n", f.message.c_str());
    return MTX_FAILED;
  }
  return EXIT_OK;
}

}  // namespace

void add_mtx_commands(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<MtxArgs>();
  CLI::App* sub = add_command(app, ctx,
                              {"mtx", "The media changer program's commands and output, on a changer configuration",
                               Needs::own_config, OPERATION_TIMEOUT_SECONDS},
                              [&ctx, a] { return st_mtx(ctx, *a); });
  sub->add_option("-f", a->config, "The changer configuration file")->required()->option_text("CONFIG");
  sub->add_option("COMMANDS", a->words,
                  "status | load SLOT [DRIVE] | unload [SLOT] [DRIVE] | transfer SLOT SLOT | inventory | eject | "
                  "first|last|next|previous [DRIVE], one or more");
}
