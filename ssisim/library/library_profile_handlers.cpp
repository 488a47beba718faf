// The library profile's handlers of the table of commands: each reads its
// request record, has the command carried out on the library and hands the
// result to the encoder.
#include <cstring>

#include "library/commands.h"
#include "library/encoder.h"
#include "library/library_profile.h"

namespace ssisim::library {

namespace {

// Gathers the header fields the commands look at, so that most of them need only the request body
// and this record, not the whole request.
Asked asked_of(const Request& r) { return Asked{r.lock_id(), r.message_options(), r.extended_options()}; }

}  // namespace

void LibraryProfile::mount(const Request& r, ResponseList& out) {
  MountResult result = library::mount(model_, request_body<MOUNT_REQUEST>(r), asked_of(r));
  // The read-only option is passed on only after the mount has succeeded, and with the drive named
  // in the result, so a refused mount leaves media_ untouched.
  if (result.status == STATUS_SUCCESS && (r.message_options() & READONLY) != 0) media_.mounted_read_only(result.drive);
  encode(r, result, out);
}

void LibraryProfile::dismount(const Request& r, ResponseList& out) {
  encode(r, library::dismount(model_, request_body<DISMOUNT_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::mount_scratch(const Request& r, ResponseList& out) {
  encode(r, library::mount_scratch(model_, request_body<MOUNT_SCRATCH_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::enter(const Request& r, ResponseList& out) {
  // The option decides which record the message body is read as, so it has to be tested before
  // request_body is called: VENTER_REQUEST with VIRTUAL set, ENTER_REQUEST without it.
  if ((r.extended_options() & VIRTUAL) != 0)
    return encode(r, enter_virtual(model_, request_body<VENTER_REQUEST>(r)), out);
  encode(r, library::enter(model_, request_body<ENTER_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::eject(const Request& r, ResponseList& out) {
  // As with enter, the option picks the body's layout: ranges come in an EXT_EJECT_REQUEST, single
  // volumes in an EJECT_REQUEST.
  if ((r.extended_options() & RANGE) != 0)
    return encode(r, eject_ranges(model_, locks_, request_body<EXT_EJECT_REQUEST>(r), asked_of(r)), out);
  encode(r, library::eject(model_, locks_, request_body<EJECT_REQUEST>(r), asked_of(r)), out);
}

// Answers at once unless some element has to wait. The locks that could be granted are already
// held by then, whether or not the rest of the request waits.
void LibraryProfile::lock(const Request& r, ResponseList& out) {
  const std::string user = request_user(r);
  LockResult result = library::lock(locks_, request_body<LOCK_REQUEST>(r), asked_of(r), user, config_.wall_seconds());
  // Nothing goes to `out` here. The table keeps a copy of the request with its partial result, and
  // the one response is made in answer_finished_waits when no element is pending any more.
  if (result.waits) return locks_.wait(r, std::move(result), user);
  encode(r, result, out);
}

// Serves both unlock and clear, which share a request record and differ only in the flag. Requests
// of others that stop waiting because of this are not answered in `out`; they collect in the lock
// table until answer_finished_waits takes them.
void LibraryProfile::unlock(const Request& r, ResponseList& out) {
  const bool clear = r.command() == COMMAND_CLEAR_LOCK;
  encode(r, library::unlock(model_, locks_, request_body<LOCK_REQUEST>(r), asked_of(r), clear), out);
}

void LibraryProfile::query_lock(const Request& r, ResponseList& out) {
  encode(r, library::query_lock(model_, locks_, request_body<LOCK_REQUEST>(r), asked_of(r), config_.wall_seconds()),
         out);
}

// Turns each finished wait into a response under the waiting request's own message id, not that of
// the command that freed the lock. Taking the list empties it, so a wait is answered once.
void LibraryProfile::answer_finished_waits() {
  for (FinishedWait& f : locks_.take_finished())
    ready_.push_back(Deferred{f.wait.message_id, lock_response(f.wait.request(), f.result())});
}

void LibraryProfile::set_scratch(const Request& r, ResponseList& out) {
  encode(r, library::set_scratch(model_, request_body<SET_SCRATCH_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::set_clean(const Request& r, ResponseList& out) {
  encode(r, library::set_clean(model_, request_body<SET_CLEAN_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::define_pool(const Request& r, ResponseList& out) {
  encode(r, library::define_pool(model_, request_body<DEFINE_POOL_REQUEST>(r)), out);
}

void LibraryProfile::delete_pool(const Request& r, ResponseList& out) {
  encode(r, library::delete_pool(model_, request_body<DELETE_POOL_REQUEST>(r)), out);
}

void LibraryProfile::set_cap(const Request& r, ResponseList& out) {
  encode(r, library::set_cap(model_, request_body<SET_CAP_REQUEST>(r)), out);
}

void LibraryProfile::vary(const Request& r, ResponseList& out) {
  encode(r, library::vary(model_, request_body<VARY_REQUEST>(r), asked_of(r)), out);
}

void LibraryProfile::idle(const Request& r, ResponseList& out) {
  // The last argument tells the command whether timed requests are still outstanding. If the
  // server is left in STATE_IDLE_PENDING, cancelling the last of them completes the change to idle
  // in cancel_pending.
  encode(r, library::idle(model_, asked_of(r), !timed_.empty()), out);
}

void LibraryProfile::start_server(const Request& r, ResponseList& out) { encode(r, library::start(model_), out); }

void LibraryProfile::audit(const Request& r, ResponseList& out) {
  encode(r, library::audit(model_, request_body<AUDIT_REQUEST>(r)), out);
}

// Two answers come of a successful cancel: this command's own in `out`, and a STATUS_CANCELLED one
// for the target, queued under the target's message id. The result starts as not found and changes
// only if cancel_pending finds the target.
void LibraryProfile::cancel(const Request& r, ResponseList& out) {
  CancelResult result{STATUS_MESSAGE_NOT_FOUND, request_body<CANCEL_REQUEST>(r).message_id};
  if (cancel_pending(result.request)) result.status = STATUS_SUCCESS;
  encode(r, result, out);
}

// Cancels as the command does but reports to nobody whether the request was found. The target's
// own cancelled answer is still queued.
void LibraryProfile::abandon(MESSAGE_ID message_id) { cancel_pending(message_id); }

// Looks among the timed requests first, then among the waiting locks. Returns false when the id is
// in neither, for example because the request has already been finished.
bool LibraryProfile::cancel_pending(MESSAGE_ID target) {
  for (auto it = timed_.begin(); it != timed_.end(); ++it) {
    if (it->message_id != target) continue;
    Request cancelled = it->request();
    // The answer is built from the stored request, so this has to come before the entry is erased.
    ready_.push_back(Deferred{target, make_status_final(cancelled, STATUS_CANCELLED, TYPE_NONE)});
    timed_.erase(it);
    // An idle that was waiting for timed work is complete once the last entry is gone. Without
    // this step, cancelling that entry would leave the server in STATE_IDLE_PENDING.
    if (timed_.empty() && model_.server_state == STATE_IDLE_PENDING) set_server_state(STATE_IDLE);
    return true;
  }
  // Locks already granted to a waiting request stay with its lock id.
  return locks_.cancel_request(target);
}

// Lists the timed requests first and then the lock waits, each group in its stored order.
std::vector<PendingRequest> LibraryProfile::pending_requests() const {
  std::vector<PendingRequest> pending;
  for (const Timed& t : timed_) {
    Request r = t.request();
    // The location set here stays as it is for commands that have no case below; lock waits get
    // the same one.
    PendingRequest p{t.message_id, r.command(), LSMID{-2, -2}, false};
    switch (r.command()) {
      case COMMAND_AUDIT: p.where = request_body<AUDIT_REQUEST>(r).cap_id.lsm_id; break;
      // A mount's body holds an array of drives; the first entry gives the location.
      case COMMAND_MOUNT: p.where = request_body<MOUNT_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
      case COMMAND_MOUNT_SCRATCH: p.where = request_body<MOUNT_SCRATCH_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
      case COMMAND_DISMOUNT: p.where = request_body<DISMOUNT_REQUEST>(r).drive_id.panel_id.lsm_id; break;
      case COMMAND_ENTER: p.where = request_body<ENTER_REQUEST>(r).cap_id.lsm_id; break;
      case COMMAND_EJECT: p.where = request_body<EJECT_REQUEST>(r).cap_id.lsm_id; break;
      default: break;
    }
    pending.push_back(p);
  }
  for (const LockWait& w : locks_.waits())
    pending.push_back(PendingRequest{w.message_id, COMMAND_LOCK, LSMID{-2, -2}, true});
  return pending;
}

// Gives at most `max` entries, timed work before lock waits. With max 3, two timed requests and
// four waiting locks, the result is both timed requests and the first wait.
std::vector<PendingWork> LibraryProfile::pending_work(std::size_t max) const {
  std::vector<PendingWork> out;
  for (const Timed& t : timed_) {
    if (out.size() >= max) return out;
    Request r = t.request();
    PendingWork w;
    w.message_id = t.message_id;
    w.command = r.command();
    // Fills in volume and drive together for commands that name both; a null drive would leave
    // has_drive false.
    auto names = [&w](const VOLID& volume, const DRIVEID* drive) {
      w.volume = label_of(volume);
      w.has_drive = drive != nullptr;
      if (drive != nullptr) w.drive = *drive;
    };
    switch (r.command()) {
      case COMMAND_MOUNT: {
        auto body = request_body<MOUNT_REQUEST>(r);
        names(body.volume_id, &body.drive_id[0]);
        break;
      }
      case COMMAND_MOUNT_SCRATCH: {
        auto body = request_body<MOUNT_SCRATCH_REQUEST>(r);
        // The volume is left unset, as only the drive is taken from a scratch mount's body.
        w.has_drive = true;
        w.drive = body.drive_id[0];
        break;
      }
      case COMMAND_DISMOUNT: {
        auto body = request_body<DISMOUNT_REQUEST>(r);
        names(body.volume_id, &body.drive_id);
        break;
      }
      default: break;
    }
    out.push_back(std::move(w));
  }
  for (const LockWait& lw : locks_.waits()) {
    if (out.size() >= max) return out;
    PendingWork w;
    w.message_id = lw.message_id;
    w.command = COMMAND_LOCK;
    w.waits_for_lock = true;
    // The first resource it still waits for.
    for (const LockElement& e : lw.elements) {
      // Elements already granted or refused are passed over. If a request got its first volume and
      // waits for its second and third, the second is shown.
      if (e.status != STATUS_PENDING) continue;
      if (lw.type == TYPE_VOLUME) {
        w.volume = e.key;
      } else {
        w.has_drive = true;
        // For a drive lock the element's id bytes are a copied DRIVEID, put there by resources_of,
        // so they are copied back as bytes.
        std::memcpy(&w.drive, e.id, sizeof w.drive);
      }
      break;
    }
    out.push_back(std::move(w));
  }
  return out;
}

void LibraryProfile::query(const Request& r, ResponseList& out) {
  // The pending list is built anew for each query, so it shows the timed requests and lock waits
  // as they stand at this moment.
  encode(r, library::query(model_, request_body<QUERY_REQUEST>(r), pending_requests()), out);
}

}  // namespace ssisim::library
