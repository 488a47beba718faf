// The library profile's class: the adapter between the gateway and the
// library. library_profile.cpp holds what every request goes through
// (acknowledgement, scripted failures and delays, timed answers, the
// transaction around each change) and the table of commands, whose
// handlers (library_profile_handlers.cpp) read the request record, have
// the command carried out and hand its result to the encoder.
//
// The rest of the room behind it: the model (model.h, table.h, index.h),
// the inventory file (inventory_*.cpp) and the state file (store.h,
// rows.h), the commands as functions from a request record and the library
// to a result (commands.h: mount.cpp, locks.cpp, settings.cpp, query.cpp),
// the checks they share (rules.h), the lock table (lock_table.h), the
// results (results.h) and the one encoder that writes them as response
// records (encoder.h).
#ifndef SSISIM_LIBRARY_LIBRARY_PROFILE_H
#define SSISIM_LIBRARY_LIBRARY_PROFILE_H

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/config.h"
#include "library/control.h"
#include "library/lock_table.h"
#include "library/media.h"
#include "library/model.h"
#include "library/requests.h"
#include "library/save_thread.h"
#include "library/store.h"

namespace ssisim::library {

class LibraryProfile final : public Profile, public DeferredAnswers, public LibraryControl {
 public:
  explicit LibraryProfile(const LibraryConfig& config) : config_(config) {
    if (!config_.faults) config_.faults = std::make_shared<FaultTable>();
    for (const LibraryConfig::Failure& f : config_.failures) {
      FaultRule rule;
      rule.kind = FaultKind::fail;
      rule.command = f.command;
      rule.status = f.status;
      rule.count = f.count;
      config_.faults->add(rule);
    }
    for (const LibraryConfig::Delay& d : config_.delays) {
      FaultRule rule;
      rule.kind = FaultKind::delay;
      rule.command = d.command;
      rule.delay_ms = static_cast<int>(d.duration.count());
      config_.faults->add(rule);
    }
    if (!config_.clock) config_.clock = [] { return Clock::now(); };
    if (!config_.wall_seconds)
      config_.wall_seconds = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
      };
  }

  bool start(std::string& error);

  const char* name() const override { return "library"; }

  void answer(const Request& request, ResponseList& out) override;

  std::optional<Clock::time_point> next_deadline() const override;

  void poll_deferred(Clock::time_point now, std::vector<Deferred>& out) override;

  bool holds(MESSAGE_ID message_id) const override;
  void abandon(MESSAGE_ID message_id) override;

 private:
  // A request waiting for its duration to pass.
  struct Timed : KeptRequest {
    Clock::time_point due;
  };

  static bool refused_when_idle(COMMAND c);

  // The answers made ready by other requests join the held or the released ones.
  void flush_ready();

  // The lock requests that stopped waiting are answered.
  void answer_finished_waits();

  // --- Changes and their durability -------------------------------------

  // What a change may alter beside the model, which remembers its own.
  struct Snapshot {
    LockTable::Waits waits;
    std::size_t ready = 0;
  };
  Snapshot snapshot() {
    model_.open_change();
    return Snapshot{locks_.waits(), ready_.size()};
  }

  // Saves the rows the change altered; on failure puts everything back as
  // it was before and answers false.
  bool commit(Snapshot& before);
  // A save failed: everything goes back to `before`.
  void undo_unsaved(Snapshot& before, const std::string& error);

  void set_server_state(STATE s);

  // After a save whose outcome is unknown (Store::broken) nothing is
  // answered from the model, which may differ from the file either way:
  // every request is answered STATUS_DATABASE_ERROR until a restart reads
  // the file again. True when `r` was answered so.
  bool refused_unsaved(const Request& r, ResponseList& out);
  bool told_broken_ = false;

  // Runs a mutating handler: the responses it built leave only once the
  // state is saved; a failed save answers STATUS_DATABASE_ERROR instead.
  // With a state file the change joins the turn's group (below).
  template <typename F>
  void changing(const Request& r, ResponseList& out, F&& handler) {
    ResponseList responses;
    if (store_.is_open()) {
      join_group(r, out);
      handler(responses);
      model_.end_edits();
      media_.follow(model_);
      hold_change(r, responses);
      return;
    }
    Snapshot before = snapshot();
    handler(responses);
    commit(before);  // nothing to save: the change is kept
    media_.follow(model_);
    for (Response& response : responses) out.push_back(std::move(response));
  }

  // Group commit. With a state file the changes are saved in groups, each
  // one transaction, on a thread of their own (save_thread.h): the changes
  // of a turn of the event loop form a group, handed over when the turn
  // ends; while a group is being saved the loop goes on reading and
  // applying requests, and their changes form the next group, handed over
  // as soon as the save before it has ended.
  //
  // What a response waits for: from the first change not yet saved on,
  // every response is held, those of changes and of queries alike, in the
  // order they were made (so that each client's responses keep their
  // order), and leaves through poll_deferred once every change made before
  // it is saved. A query reads the library with the unsaved changes in it,
  // but its answer leaves only when they are on disk: no response tells of
  // a change that could still be lost. When a save fails, its group and
  // the one after it are undone, and every request answered from the
  // library since the first of their changes is answered
  // STATUS_DATABASE_ERROR in place of what it answered.
  struct Held {
    Deferred answer;
    bool of_group = false;  // made from unsaved changes: dropped if they cannot be saved
  };
  // A request whose answer was made from unsaved changes.
  struct GroupMember {
    std::size_t at = 0;  // where its responses begin in held_
    Deferred refusal;    // its answer if the changes cannot be saved
  };
  void open_group();
  // A change joins the group; what its request answered so far is held.
  void join_group(const Request& r, ResponseList& out);
  void hold_change(const Request& r, ResponseList& responses);
  // The answer of a request that changed nothing, made while changes are
  // unsaved: held, and refused if they cannot be saved. It begins at
  // out[answer_from] (what comes before, the acknowledgement, is held as
  // it is); a request still pending has no answer yet.
  void hold_read(const Request& r, ResponseList& out, std::size_t answer_from);
  // The responses in `out` join the held ones.
  void hold(MESSAGE_ID message_id, ResponseList& out, bool of_group = false);
  // Whether a request answered from here on read unsaved changes: changes
  // were unsaved when it began, it made none itself (a change is a member
  // already) and did not wait for them to be saved (a cancel).
  struct Answering {
    bool unsaved = false;
    uint64_t members = 0;
    uint64_t settles = 0;
  };
  Answering answering_now() const { return Answering{holding_, members_added_, settles_}; }
  bool read_unsaved(const Answering& a) const {
    return a.unsaved && a.members == members_added_ && a.settles == settles_;
  }
  uint64_t members_added_ = 0;
  uint64_t settles_ = 0;
  // Hands the open group to the save thread (none may be running).
  void start_save();
  // Takes the result of the save that ended, if one did.
  void collect_save();
  void finish_save(const SaveThread::Result& result);
  void saved();
  void not_saved(const std::string& error);
  // The first `end` held responses leave, and the first `members` members
  // are done (a member that waits, a lock request, has no response yet).
  void release(std::size_t end, std::size_t members);
  // Waits until no change is unsaved (what was held is then released).
  void settle();
  void respond(const Request& request, ResponseList& out);

 public:
  void end_turn() override;
  int ready_fd() const override { return save_thread_.ready_fd(); }
  bool working_elsewhere() const override { return save_thread_.busy(); }

 private:
  bool group_open_ = false;  // changes not handed to the save thread yet
  // What the earliest unsaved change found: put back if it cannot be saved.
  Snapshot unsaved_from_;
  // While a group is being saved: what the next one found, and where the
  // responses and members made after it opened begin.
  Snapshot open_from_;
  std::size_t open_at_ = 0;
  std::size_t open_member_ = 0;
  std::vector<GroupMember> members_;  // of every unsaved group, in order
  std::vector<Held> held_;            // the responses made since the first unsaved change
  std::vector<Deferred> released_;    // held responses whose changes are saved
  bool holding_ = false;              // a change is unsaved: every response is held
  bool turn_open_ = false;            // a request was answered since the last end_turn
  // The store as the loop's thread last saw it, after a save had ended.
  bool store_broken_ = false;
  int64_t saved_generation_ = 0;

  void execute(const Request& r, ResponseList& out);

  // --- Mount, dismount, scratch mount, enter, eject ---------------------

  void mount(const Request& r, ResponseList& out);
  void dismount(const Request& r, ResponseList& out);
  void mount_scratch(const Request& r, ResponseList& out);
  void enter(const Request& r, ResponseList& out);
  void eject(const Request& r, ResponseList& out);

  // --- Locks ------------------------------------------------------------

  void lock(const Request& r, ResponseList& out);
  void unlock(const Request& r, ResponseList& out);
  void query_lock(const Request& r, ResponseList& out);

  // --- Settings, vary, idle, start, cancel, audit ---------------------

  void set_scratch(const Request& r, ResponseList& out);
  void set_clean(const Request& r, ResponseList& out);
  void define_pool(const Request& r, ResponseList& out);
  void delete_pool(const Request& r, ResponseList& out);
  void set_cap(const Request& r, ResponseList& out);
  void vary(const Request& r, ResponseList& out);
  void idle(const Request& r, ResponseList& out);
  void start_server(const Request& r, ResponseList& out);
  void cancel(const Request& r, ResponseList& out);
  // Cancels a timed request (its final says STATUS_CANCELLED) or a lock
  // request that waits; false when neither is pending under that id.
  bool cancel_pending(MESSAGE_ID target);
  void audit(const Request& r, ResponseList& out);

  // --- Queries ----------------------------------------------------------

  // The requests not answered yet, timed ones first.
  std::vector<PendingRequest> pending_requests() const;
  // The first `max` of them with the volume and the drive each names.
  std::vector<PendingWork> pending_work(std::size_t max) const;

  void query(const Request& r, ResponseList& out);

  // --- The status server's view and changes ----------------------------

 public:
  void read(const std::function<void(const LibraryReading&)>& fn) const override;

  ControlResult put_in_cap(const CAPID& id, std::string_view label) override;

  ControlResult reset() override;

 private:
  LibraryConfig config_;
  Model model_;
  LockTable locks_{model_, [this] { return config_.wall_seconds(); }};
  Store store_;
  SaveThread save_thread_{store_};
  MediaShelf media_;  // with --media: each drive's device path follows the model
  int64_t first_generation_ = 0;
  std::vector<Timed> timed_;
  std::vector<Deferred> ready_;
};

}  // namespace ssisim::library

#endif
