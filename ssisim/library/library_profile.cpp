// The library profile's adapter: what every request goes through before a
// room carries it out (acknowledgement, scripted failures and delays, the
// idle server's refusals), the timed answers, the transaction around each
// change and the table of commands.
#include "library/library_profile.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "cl_names.h"
#include "library/control.h"
#include "library/model.h"
#include "library/rows.h"
#include "library/rules.h"
#include "library/store.h"

namespace ssisim::library {

// Loads the library once, then answers requests against it. start must succeed first: it fills the
// model from the state file or an inventory and opens the save thread. A request enters through
// answer and respond, which may refuse it or park it in timed_; otherwise execute finds its
// handler, and poll_deferred runs parked ones when due. While a change is unsaved, responses
// collect in held_; once saved they move to released_ and leave through poll_deferred. The status
// server's changes, put_in_cap and reset, first wait for unsaved changes and then save their own
// at once.
bool LibraryProfile::start(std::string& error) {
  bool have_state = false;
  if (!config_.state_path.empty()) {
    if (!store_.open(config_.state_path, error)) return false;
    // Read as the rows arrive: the state's text is never held whole.
    InventoryParser parser(model_);
    const auto each = [&](std::string_view text, std::string& why) { return parser.feed(text, why); };
    const bool read = store_.load(each, have_state, error);
    // A failure before any state was found passes on the store's own error; once have_state is
    // set, the message below says that the saved state is at fault.
    if (!read && !have_state) return false;
    if (!read || (have_state && !parser.finish(error))) {
      error = config_.state_path + ": the saved state is not valid: " + error;
      return false;
    }
    if (have_state && !config_.inventory_path.empty() && config_.warn)
      config_.warn(config_.state_path + " holds a saved library: it is used and the inventory " +
                   config_.inventory_path + " is ignored (remove " + config_.state_path +
                   " to start afresh from the inventory)");
  }
  if (!have_state) {
    if (config_.inventory_path.empty()) {
      if (!parse_inventory(builtin_inventory(), model_, error)) return false;
    } else if (!load_inventory_file(config_.inventory_path, model_, error)) {
      return false;
    }
  }
  // Hands the rows over one at a time, so that the library is not built a second time as text.
  const auto rows = [&](const std::function<bool(const Row&)>& write) { return each_row(model_, write); };
  // The store can still be closed after a successful open; it is then created from the library
  // just loaded.
  if (!config_.state_path.empty() && !store_.is_open() && !store_.create(rows, error)) return false;
  if (store_.needs_rewrite() && !store_.save_all(rows, error)) return false;
  if (store_.opened_older_form() && config_.warn)
    config_.warn(config_.state_path + " was in the older single-text format: converted, the original is kept as " +
                 store_.original_copy());
  // Both start equal, so that read reports the generations since this start, not since the file
  // was made.
  first_generation_ = saved_generation_ = store_.generation();
  if (store_.is_open() && !save_thread_.open(error)) return false;
  locks_.recount();
  if (!config_.media_path.empty()) {
    if (!media_.open(config_.media_path, error)) return false;
    media_.follow(model_);  // the links of the saved state, whatever a crash left
  }
  // What reading took and gave back goes back to the system, not only to
  // the heap.
  malloc_trim(0);
  return true;
}

void LibraryProfile::answer(const Request& request, ResponseList& out) {
  turn_open_ = true;
  // Taken before the request runs: read_unsaved compares it with the counters afterwards to tell a
  // request that only read unsaved changes from one that made a change or waited for the save.
  const Answering answering = answering_now();
  respond(request, out);
  if (holding_) {
    if (read_unsaved(answering)) {
      hold_read(request, out, 1);  // behind its acknowledgement
    } else {
      hold(request.message_id, out);
    }
  } else if (!released_.empty()) {
    // Behind the responses released before it.
    for (Response& response : out) released_.push_back(Deferred{request.message_id, std::move(response)});
    out.clear();
  }
}

void LibraryProfile::respond(const Request& request, ResponseList& out) {
  out.push_back(make_acknowledge(request));
  const COMMAND command = request.command();
  // A scripted failure comes before the other checks, so it answers even when the server is idle
  // or the store is broken.
  if (std::optional<FaultRule> f = config_.faults->take(FaultKind::fail, command)) {
    out.push_back(make_status_final(request, f->status, TYPE_NONE));
    return;
  }
  if (refused_unsaved(request, out)) return;
  // Checked before the delay and not again in execute: a mount accepted while running and delayed
  // by 500 ms is still carried out if the server has since become STATE_IDLE_PENDING.
  if (refused_when_idle(command) && model_.server_state != STATE_RUN) {
    out.push_back(make_status_final(request,
                                    model_.server_state == STATE_IDLE_PENDING ? STATUS_IDLE_PENDING : STATUS_RUVEN_IDLE,
                                    TYPE_NONE));
    return;
  }
  // Only the acknowledgement leaves now; poll_deferred makes the rest when the time has come. A
  // rule with delay 0 lets the request run at once.
  if (std::optional<FaultRule> d = config_.faults->take(FaultKind::delay, command); d && d->delay_ms > 0) {
    Timed job;
    job.keep(request);
    job.due = config_.clock() + std::chrono::milliseconds(d->delay_ms);
    timed_.push_back(std::move(job));
    return;
  }
  execute(request, out);
}

std::optional<LibraryProfile::Clock::time_point> LibraryProfile::next_deadline() const {
  std::optional<Clock::time_point> next;
  for (const Timed& t : timed_)
    if (!next || t.due < *next) next = t.due;
  // Answers that are already made must not wait for a timer: the earliest possible time makes the
  // deadline one that has passed.
  if (!ready_.empty() || !released_.empty()) next = Clock::time_point::min();
  return next;
}

// Ends a finished save first, so that its responses stand in released_ before those made here. Due
// requests then run one by one, and everything in released_ is handed out at the end.
void LibraryProfile::poll_deferred(Clock::time_point now, std::vector<Deferred>& out) {
  // Everything leaves through released_, in the order it was made.
  collect_save();
  flush_ready();
  for (;;) {
    auto due = timed_.end();
    // Picks the earliest due time, and the strict comparison keeps the first of equals: at 100,
    // jobs due at 90, 80 and 80 run as second, third, first. The search starts anew each round,
    // since running a job may alter timed_.
    for (auto it = timed_.begin(); it != timed_.end(); ++it)
      if (it->due <= now && (due == timed_.end() || it->due < due->due)) due = it;
    if (due == timed_.end()) break;
    // Taken out of timed_ before it runs, so that the request does not count itself among the
    // pending ones.
    Timed job = std::move(*due);
    timed_.erase(due);
    Request r = job.request();
    ResponseList responses;
    const Answering answering = answering_now();
    execute(r, responses);
    // Its acknowledgement left when it was parked, so the answer begins at index 0 here and not at
    // 1 as in answer.
    if (holding_ && read_unsaved(answering)) {
      hold_read(r, responses, 0);
    } else if (holding_) {
      hold(job.message_id, responses);
    }
    for (Response& response : responses) released_.push_back(Deferred{job.message_id, std::move(response)});
    // The last parked request has ended, which is what a pending idle was waiting for.
    if (timed_.empty() && model_.server_state == STATE_IDLE_PENDING) set_server_state(STATE_IDLE);
    flush_ready();
  }
  // Outside a turn nothing else joins a group that this call opened: its
  // save starts now. One that a turn opened is handed over as the turn ends.
  if (!turn_open_ && group_open_ && !save_thread_.busy()) start_save();
  for (Deferred& d : released_) out.push_back(std::move(d));
  released_.clear();
}

// Looks in every place a request can stand between its arrival and its last response leaving:
// parked, waiting for a lock, or with an answer ready, released or held for a save.
bool LibraryProfile::holds(MESSAGE_ID message_id) const {
  auto same = [message_id](const auto& r) { return r.message_id == message_id; };
  return std::any_of(timed_.begin(), timed_.end(), same) || locks_.holds(message_id) ||
         std::any_of(ready_.begin(), ready_.end(), same) || std::any_of(released_.begin(), released_.end(), same) ||
         std::any_of(held_.begin(), held_.end(),
                     [message_id](const Held& h) { return h.answer.message_id == message_id; });
}

// Commands not listed run on an idle server too; COMMAND_START must be among them, or an idle
// server could not be started again.
bool LibraryProfile::refused_when_idle(COMMAND c) {
  switch (c) {
    case COMMAND_AUDIT:
    case COMMAND_DISMOUNT:
    case COMMAND_EJECT:
    case COMMAND_ENTER:
    case COMMAND_MOUNT:
    case COMMAND_MOUNT_SCRATCH:
    case COMMAND_LOCK:
    case COMMAND_SET_SCRATCH:
    case COMMAND_SET_CLEAN:
    case COMMAND_SET_CAP:
    case COMMAND_DEFINE_POOL:
    case COMMAND_DELETE_POOL: return true;
    default: return false;
  }
}

void LibraryProfile::flush_ready() {
  if (holding_) {
    // Those made since the first unsaved change go if it cannot be saved.
    for (std::size_t i = 0; i < ready_.size(); ++i)
      held_.push_back(Held{std::move(ready_[i]), i >= unsaved_from_.ready});
    // ready_ is emptied below, so marks into it must go back to 0 or later answers would be taken
    // for older ones.
    unsaved_from_.ready = 0;
    open_from_.ready = 0;
  } else {
    for (Deferred& d : ready_) released_.push_back(std::move(d));
  }
  ready_.clear();
}

// Needs a snapshot taken before the change, as that opens the change in the model. On false the
// undo has already been done and `before` is used up.
bool LibraryProfile::commit(Snapshot& before) {
  std::string error;
  const bool saved = !store_.is_open() || store_.save_rows(changed_rows(model_), error);
  // Copied before the undo, which acts differently when the store is broken.
  store_broken_ = store_.broken();
  saved_generation_ = store_.generation();
  if (saved) {
    model_.close_change();
    return true;
  }
  undo_unsaved(before, error);
  return false;
}

void LibraryProfile::undo_unsaved(Snapshot& before, const std::string& error) {
  if (!store_broken_) {
    std::fprintf(stderr, "ssisim: %s; the change is undone\n", error.c_str());
  } else if (!told_broken_) {
    told_broken_ = true;
    std::fprintf(stderr,
                 "ssisim: %s; whether the change reached the disk is unknown: every request is answered "
                 "STATUS_DATABASE_ERROR until the simulator is restarted, which reads the state file again\n",
                 error.c_str());
  }
  // The model goes back first: the device links follow it.
  model_.undo_change();
  media_.follow(model_);
  locks_.restore(std::move(before.waits));
  // flush_ready may have emptied ready_ since the snapshot. Without the minimum, a mark of 2 on an
  // empty list would add two blank answers.
  ready_.resize(std::min(ready_.size(), before.ready));
  if (store_broken_) {
    // No change can free what the waiting lock requests wait for now: they
    // are answered as every other request, not left waiting until the end.
    for (const LockWait& w : locks_.waits())
      ready_.push_back(Deferred{w.message_id, make_status_final(w.request(), STATUS_DATABASE_ERROR, TYPE_NONE)});
    locks_.restore({});
  }
}

void LibraryProfile::set_server_state(STATE s) {
  if (store_.is_open()) {
    open_group();  // saved with the turn's changes
    model_.server_state = s;
    return;
  }
  // With no open store commit has nothing to write and simply keeps the change.
  Snapshot before = snapshot();
  model_.server_state = s;
  commit(before);
}

void LibraryProfile::execute(const Request& r, ResponseList& out) {
  // Every command a room carries out; one that changes the library runs in
  // a transaction, so that its responses leave only once the change is saved.
  struct Entry {
    COMMAND command;
    void (LibraryProfile::*handler)(const Request&, ResponseList&);
    bool changes_state;
  };
  // The last field decides the path: true runs the handler through changing, false calls it
  // directly. A handler that alters the model must be marked true, or its change would not be
  // saved or undone with the others.
  static const Entry commands[] = {
      {COMMAND_MOUNT, &LibraryProfile::mount, true},
      {COMMAND_DISMOUNT, &LibraryProfile::dismount, true},
      {COMMAND_MOUNT_SCRATCH, &LibraryProfile::mount_scratch, true},
      {COMMAND_ENTER, &LibraryProfile::enter, true},
      {COMMAND_EJECT, &LibraryProfile::eject, true},
      {COMMAND_LOCK, &LibraryProfile::lock, true},
      {COMMAND_UNLOCK, &LibraryProfile::unlock, true},
      {COMMAND_CLEAR_LOCK, &LibraryProfile::unlock, true},
      {COMMAND_QUERY_LOCK, &LibraryProfile::query_lock, false},
      {COMMAND_SET_SCRATCH, &LibraryProfile::set_scratch, true},
      {COMMAND_SET_CLEAN, &LibraryProfile::set_clean, true},
      {COMMAND_SET_CAP, &LibraryProfile::set_cap, true},
      {COMMAND_DEFINE_POOL, &LibraryProfile::define_pool, true},
      {COMMAND_DELETE_POOL, &LibraryProfile::delete_pool, true},
      {COMMAND_VARY, &LibraryProfile::vary, true},
      {COMMAND_IDLE, &LibraryProfile::idle, true},
      {COMMAND_START, &LibraryProfile::start_server, true},
      {COMMAND_CANCEL, &LibraryProfile::cancel, false},
      {COMMAND_AUDIT, &LibraryProfile::audit, false},
      {COMMAND_QUERY, &LibraryProfile::query, false},
  };
  for (const Entry& c : commands) {
    if (c.command != r.command()) continue;
    // A cancel takes back what no undo restores (a timed request's place):
    // it waits until every change before it is saved.
    if (c.command == COMMAND_CANCEL) settle();
    // Asked again although respond has asked: a parked request comes here without respond, and the
    // settle above may just have met a failed save.
    if (refused_unsaved(r, out)) return;
    if (c.changes_state) {
      changing(r, out, [&](ResponseList& o) {
        (this->*c.handler)(r, o);
        // Inside the transaction, so that a lock passed on to a waiting request by this change is
        // saved or undone together with it.
        answer_finished_waits();
      });
    } else {
      (this->*c.handler)(r, out);
      answer_finished_waits();
    }
    return;
  }
  out.push_back(make_status_final(r, STATUS_INVALID_COMMAND, TYPE_NONE));
}

bool LibraryProfile::refused_unsaved(const Request& r, ResponseList& out) {
  if (!store_broken_) return false;
  out.push_back(make_status_final(r, STATUS_DATABASE_ERROR, TYPE_NONE));
  return true;
}

void LibraryProfile::read(const std::function<void(const LibraryReading&)>& fn) const {
  // Uses the copy of the generation and not the store, which the save thread may be working on.
  // With 7 at the start and 9 now it reports 2.
  fn(LibraryReading{name(), true, model_, saved_generation_ - first_generation_, timed_.size() + locks_.waits().size(),
                    [this](std::size_t max) { return pending_work(max); }});
}

ControlResult LibraryProfile::put_in_cap(const CAPID& id, std::string_view label) {
  settle();  // the changes so far are saved before this one is checked and made
  if (store_broken_) return {ControlResult::failed, "the state file could not be saved: restart the simulator"};
  auto cap = model_.caps.find(key_of(id));
  if (cap == model_.caps.end()) return {ControlResult::not_found, "no such CAP"};
  std::string name(label);
  if (!valid_label(name)) return {ControlResult::invalid, "not a valid volume label"};
  if (model_.volumes.count(name) != 0) return {ControlResult::conflict, "the volume is in the library"};
  // Every CAP is searched, not only the one named, since a cartridge can wait in one place only.
  for (const auto& [k, c] : model_.caps)
    for (const WaitingVolume& w : c.waiting)
      if (w.label == name) return {ControlResult::conflict, "the cartridge already waits in a CAP"};
  // A CAP of size 40 takes the 40th cartridge and refuses the 41st.
  if (cap->second.waiting.size() >= cap->second.size) return {ControlResult::conflict, "the CAP is full"};
  Snapshot before = snapshot();
  // Edited through the table after the snapshot and not through the iterator above, so that the
  // change is noted for commit.
  model_.caps.edit(key_of(id))->waiting.push_back(WaitingVolume{name, default_media(model_)});
  if (!commit(before)) return {ControlResult::failed, "the state file could not be saved"};
  return {};
}

ControlResult LibraryProfile::reset() {
  settle();
  if (store_broken_) return {ControlResult::failed, "the state file could not be saved: restart the simulator"};
  // Parked and waiting requests were accepted against the present library, so it is not replaced
  // under them.
  if (!timed_.empty() || !locks_.waits().empty())
    return {ControlResult::conflict, std::to_string(timed_.size() + locks_.waits().size()) + " requests are pending"};
  // Read into a model of its own: if the inventory is not valid or the save fails, the running
  // library is left as it was.
  Model fresh;
  std::string error;
  bool read = config_.inventory_path.empty() ? parse_inventory(builtin_inventory(), fresh, error)
                                             : load_inventory_file(config_.inventory_path, fresh, error);
  if (!read) return {ControlResult::failed, error};
  // The whole library changes: every row is written anew.
  const bool saved =
      !store_.is_open() ||
      store_.save_all([&](const std::function<bool(const Row&)>& write) { return each_row(fresh, write); }, error);
  store_broken_ = store_.broken();
  saved_generation_ = store_.generation();
  // model_ has not been touched yet, so returning is all the undo that is needed.
  if (!saved) {
    std::fprintf(stderr, "ssisim: %s; the reset is undone\n", error.c_str());
    return {ControlResult::failed, "the state file could not be saved"};
  }
  model_ = std::move(fresh);
  malloc_trim(0);  // the library that was: its pages go back to the system
  // The lock table and the device links both work from model_, so they are brought in line only
  // after the new library is in place.
  locks_.recount();
  media_.follow(model_);
  return {};
}

}  // namespace ssisim::library

namespace ssisim {

// Returns null with the reason in `error` when the library cannot be loaded; a profile that is
// returned has been started.
std::unique_ptr<Profile> make_library_profile(const LibraryConfig& config, std::string& error) {
  auto profile = std::make_unique<library::LibraryProfile>(config);
  if (!profile->start(error)) return nullptr;
  return profile;
}

}  // namespace ssisim
