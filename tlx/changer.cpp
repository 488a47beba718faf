/*
 * Turns slot numbers into mounts, dismounts, ejects and enters, and the library's state into a
 * table of slots and drives. Each operation starts with look(), which queries the server, fills a
 * ChangerView and brings the remembered home slots up to date. The decisions then rest on that
 * view, and steps that follow a move look again because the first view is stale by then. Pointers
 * and references into a view last only until look() fills it again. Slot numbers start at 1 with
 * the storage cells, the CAP cells follow, and 0 stands for no slot or an unknown one.
 */
#include "changer.h"

#include <set>

#include "entries.h"
#include "exit_status.h"
#include "ids.h"
#include "mounts.h"
#include "queries.h"

const ChangerDriveState* ChangerView::drive(int index) const {
  // The pointer returned leads into this view's own vector, so it must be fetched again after each
  // look() on the same view.
  for (const ChangerDriveState& d : drives)
    if (d.index == index) return &d;
  return nullptr;
}

ChangerResult Changer::failed(const std::string& what, const Outcome& o) const {
  // A refusal is explained by the server's status; other failures, such as no answer, carry their
  // text in the reason.
  std::string why = o.exit_status == EXIT_REFUSED ? std::string(acs_status(o.status)) : o.reason;
  return {o.exit_status, what + ": " + why};
}

int Changer::slot_of_label(const ChangerView& view, const std::string& label) {
  for (size_t i = 0; i < view.slots.size(); ++i)
    if (view.slots[i] == label) return static_cast<int>(i) + 1;
  return 0;
}

bool Changer::home_in_map(ChangerHome& home) {
  // A home of an older state file, without its cell, is taken to be the
  // cell its slot is now.
  int slot = home.cell ? config_.slot_of(*home.cell) : home.slot <= config_.storage_slots() ? home.slot : 0;
  if (slot == 0) return false;
  // The entry is rewritten only when it differs, so an unchanged map causes no needless change
  // mark. For example, a home remembered as slot 5 whose cell is now slot 3 becomes slot 3.
  if (home.slot != slot || !home.cell) {
    home = {slot, config_.cell_of(slot)};
    memory_.changed();
  }
  return true;
}

ChangerResult Changer::look(ChangerView& view, bool caps) {
  std::vector<QU_VOL_STATUS> volumes;
  Outcome o = query_volumes(ctx_, {}, volumes);
  if (!o.ok()) return failed("volume query", o);
  std::vector<QU_DRIVE_STATUS> drives;
  o = query_drives(ctx_, {}, drives);
  if (!o.ok()) return failed("drive query", o);

  // The view is cleared only after both queries succeed, so a failure in either leaves the
  // caller's view as it was.
  view = ChangerView{};
  view.slots.assign(static_cast<size_t>(config_.storage_slots()), "");
  std::set<std::string> in_library;
  for (const QU_VOL_STATUS& v : volumes) {
    std::string label = text_of(v.vol_id);
    // Volumes in drives are counted here too; otherwise the clean-up below would forget the home
    // of a mounted volume.
    in_library.insert(label);
    if (v.location_type == LOCATION_CELL) {
      int slot = config_.slot_of(v.location.cell_id);
      if (slot > 0) {
        view.slots[static_cast<size_t>(slot - 1)] = label;
        // A label not seen before gets a new entry here, which has no cell yet and is therefore
        // filled in by the test that follows.
        ChangerHome& home = memory_.homes[label];
        if (home.slot != slot || !home.cell || !same(*home.cell, v.location.cell_id)) {
          home = {slot, v.location.cell_id};
          memory_.changed();
        }
      } else if (memory_.homes.erase(label) != 0) {
        memory_.changed();  // it lives outside the map now
      }
    }
  }
  // This must run before the drives are read, so that a drive's home slot is taken only from
  // entries that fit the present map.
  for (auto it = memory_.homes.begin(); it != memory_.homes.end();) {
    if (in_library.count(it->first) == 0 || !home_in_map(it->second)) {
      it = memory_.homes.erase(it);  // ejected, or its home is no slot of the map as it stands
      memory_.changed();
    } else {
      ++it;
    }
  }

  // A configured drive that the library does not report fails the whole look, so after a success
  // every configured index is found by view.drive().
  for (const auto& [index, configured] : config_.drives) {
    const QU_DRIVE_STATUS* found = nullptr;
    for (const QU_DRIVE_STATUS& d : drives)
      if (same(d.drive_id, configured.drive)) found = &d;
    if (found == nullptr)
      return {EXIT_REFUSED,
              "drive index " + std::to_string(index) + ": the library has no drive " + text_of(configured.drive)};
    ChangerDriveState state;
    state.index = index;
    state.drive = configured.drive;
    if (drive_holds_volume(*found)) {
      state.label = text_of(found->vol_id);
      auto home = memory_.homes.find(state.label);
      // The 0 for an unknown home is what makes load() empty the drive first.
      state.home_slot = home != memory_.homes.end() ? home->second.slot : 0;
    }
    view.drives.push_back(state);
  }

  if (caps && !config_.caps.empty()) {
    std::vector<QU_CAP_STATUS> entries;
    o = query_caps(ctx_, config_.caps, entries);
    if (!o.ok()) return failed("CAP query", o);
    for (const QU_CAP_STATUS& c : entries) {
      if (entity_missing(c.status)) return {EXIT_REFUSED, "the library has no CAP " + text_of(c.cap_id)};
      view.io_slots += c.cap_size;
      view.caps.emplace_back(c.cap_id, c.cap_size);
    }
  }
  // Saving comes last, so a successful look has also stored the homes; the error returns above
  // leave changes unsaved.
  if (!memory_.save()) return {EXIT_REFUSED, memory_.error()};
  return {};
}

ChangerResult Changer::load(int slot, int index) {
  ChangerView view;
  ChangerResult r = look(view, false);
  if (!r.ok()) return r;
  const ChangerDriveState* drive = view.drive(index);
  if (drive == nullptr || slot < 1 || slot > static_cast<int>(view.slots.size()))
    return {EXIT_USAGE,
            "slot " + std::to_string(slot) + " or drive index " + std::to_string(index) + " is not in the map"};
  std::string moved;
  if (!drive->label.empty() && drive->home_slot == 0) {
    // A volume whose home slot is not known (mounted by someone else, or
    // whose cell is no slot of the map) would wedge the drive: the caller
    // cannot name a slot to unload it to. It is taken out first.
    const std::string foreign = drive->label;
    int landed = 0;
    // Slot 0 accepts whatever place the volume goes to, so unload() adds no message about a wrong
    // slot.
    r = unload(0, index, landed);
    if (!r.ok()) return r;
    moved = foreign + ", whose home slot was not known, was unloaded from drive " + std::to_string(index) +
            " first; it went to " +
            (landed > 0 ? "slot " + std::to_string(landed) : "a cell outside the changer's slots");
    // unload() worked on a view of its own. This one still shows the volume in the drive, and the
    // slots may have changed too, so both the view and the drive pointer are renewed before the
    // label is read below.
    r = look(view, false);
    if (!r.ok()) return r;
    drive = view.drive(index);
  }
  const std::string& label = view.slots[static_cast<size_t>(slot - 1)];
  if (!drive->label.empty()) {
    // The volume that belongs to this slot is already mounted, so no mount is sent.
    if (drive->home_slot == slot) return {};  // already there
    return {EXIT_REFUSED, "drive " + std::to_string(index) + " (" + text_of(drive->drive) + ") holds " + drive->label +
                              (drive->home_slot > 0 ? " from slot " + std::to_string(drive->home_slot) : "") +
                              "; unload it first"};
  }
  if (label.empty()) {
    // An empty slot may only mean that its volume is mounted in another drive; the message then
    // names that drive.
    for (const ChangerDriveState& other : view.drives)
      if (other.home_slot == slot && !other.label.empty())
        return {EXIT_REFUSED, "slot " + std::to_string(slot) + " is empty: its volume " + other.label +
                                  " is in drive " + std::to_string(other.index) + " (" + text_of(other.drive) + ")"};
    return {EXIT_REFUSED, "slot " + std::to_string(slot) + " is empty"};
  }
  Outcome o = mount_volume(ctx_, *parse_volume(label), drive->drive, false, 0);
  if (!o.ok()) return failed("mount " + label + " on " + text_of(drive->drive), o);
  memory_.homes[label] = {slot, config_.cell_of(slot)};
  memory_.changed();
  if (!memory_.save()) return {EXIT_REFUSED, memory_.error()};
  // The message is empty unless a volume with no known home was taken out first.
  return {0, moved};
}

ChangerResult Changer::unload(int slot, int index, int& landed) {
  landed = 0;
  ChangerView view;
  ChangerResult r = look(view, false);
  if (!r.ok()) return r;
  const ChangerDriveState* drive = view.drive(index);
  if (drive == nullptr) return {EXIT_USAGE, "drive index " + std::to_string(index) + " is not in the map"};
  // With nothing to dismount, the caller's slot is handed back as the landing place without being
  // checked against the map.
  if (drive->label.empty()) {
    landed = slot;
    return {};
  }
  // The label is copied because the second look() refills the view that the drive pointer leads
  // into.
  std::string label = drive->label;
  Outcome o = dismount_volume(ctx_, *parse_volume(label), drive->drive, false, 0);
  if (!o.ok()) return failed("dismount " + label + " from " + text_of(drive->drive), o);
  // The server puts the volume back in its home cell; see where that is.
  r = look(view, false);
  if (!r.ok()) return r;
  landed = slot_of_label(view, label);
  // Landing elsewhere is still a success. If the caller named slot 4 and the volume is found in
  // slot 7, landed is 7 and the message says so.
  if (slot > 0 && landed != slot) {
    std::string where = landed > 0 ? "slot " + std::to_string(landed) : "a cell outside the changer's slots";
    return {EXIT_OK, label + " went back to its home cell, " + where + ", not slot " + std::to_string(slot)};
  }
  return {};
}

ChangerResult Changer::transfer(int from, int to, std::string& said) {
  const int storage = config_.storage_slots();
  ChangerView view;
  ChangerResult r = look(view, true);
  if (!r.ok()) return r;
  // The CAP of import/export slot `slot`, null for a storage slot or none.
  auto cap_of = [&](int slot) -> const CAPID* {
    // CAP cells are numbered on from the storage slots, in the order of view.caps. With 20 storage
    // slots and CAPs of 10 and 5 cells, slots 21 to 30 give the first CAP, 31 to 35 the second,
    // and 36 gives null.
    int first = storage + 1;
    for (const auto& [cap, cells] : view.caps) {
      if (slot >= first && slot < first + cells) return &cap;
      first += cells;
    }
    return nullptr;
  };
  const bool from_storage = from >= 1 && from <= storage, to_storage = to >= 1 && to <= storage;
  const CAPID* from_cap = cap_of(from);
  const CAPID* to_cap = cap_of(to);
  // The message names the source slot if that one is bad, and the destination otherwise.
  if ((!from_storage && from_cap == nullptr) || (!to_storage && to_cap == nullptr))
    return {EXIT_USAGE, "slot " + std::to_string(from_storage || from_cap ? to : from) + " is not in the map (1 to " +
                            std::to_string(storage + view.io_slots) + ")"};
  // Both slots are known to be valid here, so equal flags mean two storage slots or two CAP slots.
  if (from_storage == to_storage)
    return {EXIT_REFUSED,
            "the library server moves cartridges between cells and drives, and through CAPs, only: "
            "not from one " +
                std::string(from_storage ? "storage" : "import/export") + " slot to another"};
  if (from_storage) {
    const std::string& label = view.slots[static_cast<size_t>(from - 1)];
    if (label.empty()) return {EXIT_REFUSED, "slot " + std::to_string(from) + " is empty"};
    STATUS status = STATUS_SUCCESS;
    Outcome o = eject_volume(ctx_, *to_cap, *parse_volume(label), status);
    if (!o.ok()) return failed("eject " + label + " through CAP " + text_of(*to_cap), o);
    // The request can succeed while the volume itself is refused, so its own status is checked as
    // well.
    if (status != STATUS_SUCCESS)
      return {EXIT_REFUSED, "eject " + label + " through CAP " + text_of(*to_cap) + ": " + acs_status(status)};
    memory_.homes.erase(label);
    memory_.changed();
    if (!memory_.save()) return {EXIT_REFUSED, memory_.error()};
    said = label + " ejected through CAP " + text_of(*to_cap);
    return {};
  }
  std::vector<VolumeStatus> entered;
  // The source slot only selects the CAP: everything waiting in it is entered, not one cell. The
  // destination slot is not passed on.
  Outcome o = enter_through(ctx_, *from_cap, entered);
  if (!o.ok()) return failed("enter through CAP " + text_of(*from_cap), o);
  if (entered.empty()) return {EXIT_REFUSED, "nothing waits in CAP " + text_of(*from_cap)};
  // A second view is used because from_cap still points into the first one.
  ChangerView after;
  r = look(after, false);
  if (!r.ok()) return r;
  std::string refused;
  for (const VolumeStatus& v : entered) {
    const std::string label = text_of(v.vol);
    if (v.status != STATUS_SUCCESS) {
      refused += (refused.empty() ? "" : ", ") + label + ": " + acs_status(v.status);
      continue;
    }
    const int slot = slot_of_label(after, label);
    said += (said.empty() ? "" : "; ") + label + " entered through CAP " + text_of(*from_cap) + " into " +
            (slot > 0 ? "slot " + std::to_string(slot) : std::string("a cell outside the changer's slots"));
  }
  // One refused volume makes the whole result a refusal, but the message still lists those that
  // were entered, ahead of the refused ones.
  if (!refused.empty()) return {EXIT_REFUSED, (said.empty() ? "" : said + "; ") + "refused: " + refused};
  return {};
}
