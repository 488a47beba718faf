// The library profile: requests against the library model.
#include "profile_library.h"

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
#include "http_control.h"
#include "library_model.h"
#include "library_store.h"

namespace ssisim {

namespace {

using namespace library;

// Shortest response st_set_lock_id may patch: one that holds a whole message header.
constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);

// ---------------------------------------------------------------------------
// Reading a request body

template <typename T>
T st_body(const Request& r) {
  // The target starts zeroed and at most the bytes received are copied, so a short request reads
  // as zeros past its end. With an 8-byte body and a 40-byte T the last 32 bytes stay 0, and a
  // count lying there reads as 0, an empty list. Bytes beyond T are ignored. T must be a plain
  // struct that may be filled with memcpy.
  T t{};
  std::memcpy(&t, r.body(), std::min(sizeof t, r.body_length()));
  return t;
}

// The count comes from the request itself, so it is cut to MAX_ID_COUNT before a handler uses it
// to index the identifier arrays of its body struct. Every loop over a request list must take its
// bound from here.
std::size_t st_count(uint16_t count) { return std::min<std::size_t>(count, MAX_ID_COUNT); }

// The user name sits in the message header, not in the body, and is stored with a lock as its
// holder.
std::string st_user_of(const Request& r) {
  const char* user = reinterpret_cast<const char*>(r.message) + offsetof(MESSAGE_HEADER, access_id);
  // A name that fills the field has no terminator, so the scan stops at MAX_USER_LENGTH as well as
  // at the first zero byte.
  std::size_t n = 0;
  while (n < MAX_USER_LENGTH && user[n] != '\0') ++n;
  return std::string(user, n);
}

// ---------------------------------------------------------------------------
// Building a response body

// Writes beyond its size are dropped.
class Body {
 public:
  // The vector is zero-filled, so a field a handler does not write goes out as 0.
  explicit Body(std::size_t size) : bytes_(size) {}
  void u16(std::size_t o, uint32_t v) { span().put16(o, static_cast<uint16_t>(v)); }
  void u32(std::size_t o, uint32_t v) { span().put32(o, v); }
  void i32(std::size_t o, int32_t v) { span().put32(o, static_cast<uint32_t>(v)); }
  void i8(std::size_t o, int v) { span().put8(o, static_cast<uint8_t>(v)); }
  void bytes(std::size_t o, const void* p, std::size_t n) { span().write(o, p, n); }
  // put_response_status gets a bare pointer and no length, so room for a whole RESPONSE_STATUS is
  // checked here first; without room nothing is written.
  void status(std::size_t o, STATUS s, TYPE t, const void* id = nullptr, std::size_t n = 0) {
    if (span().has(o, sizeof(RESPONSE_STATUS))) put_response_status(bytes_.data() + o, s, t, id, n);
  }
  // Growing keeps the bytes already written and adds zeros; shrinking cuts the tail. The buffer
  // may move, which is why span() builds a new view for each write and pointers from data() must
  // not be kept across a resize.
  void resize(std::size_t n) { bytes_.resize(n); }
  std::size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  byte_span span() { return byte_span(bytes_.data(), bytes_.size()); }
  std::vector<uint8_t> bytes_;
};

// A body of `fixed` bytes, a count at `count_at` and list elements of
// `element` bytes: as many responses as the elements need, `per` elements in
// each, the last one final and the others intermediate.
void st_emit_list(const Request& r, ResponseList& out, const Body& fixed, std::size_t count_at, std::size_t element,
                  const std::vector<std::vector<uint8_t>>& elements, std::size_t per) {
  // With `per` at 0 each round would take no elements and the loop would not end, so at least one
  // goes into each response. Callers compute `per` from a CAP size or a division, either of which
  // can come out as 0.
  per = std::max<std::size_t>(per, 1);
  std::size_t i = 0;
  // The body runs once even for an empty list, so the request still gets its final response, with
  // a count of 0. Refusals that carry no elements rely on this.
  do {
    // With 5 elements and `per` 2 the rounds take 2, 2 and 1.
    std::size_t k = std::min(per, elements.size() - i);
    // Each response starts from a fresh copy of the fixed part, so the overall status and the
    // echoed fields are repeated in every one, while the count is that of the single response and
    // not the total.
    Body b = fixed;
    b.resize(fixed.size() + k * element);
    b.u16(count_at, static_cast<uint32_t>(k));
    // Reads `element` bytes from each entry, so every vector in the list must be at least that
    // long.
    for (std::size_t j = 0; j < k; ++j) b.bytes(fixed.size() + j * element, elements[i + j].data(), element);
    i += k;
    // `i` already stands past this batch: if elements remain, another response follows and this
    // one must be intermediate. In the 2, 2, 1 example `i` is 2, 4 and then 5, so the third
    // response is the final one.
    if (i < elements.size())
      out.push_back(make_intermediate(r, b.data(), b.size()));
    else
      out.push_back(make_final(r, b.data(), b.size()));
  } while (i < elements.size());
}

// A 48-byte volume status element.
std::vector<uint8_t> st_volume_element(const VOLID& vol, STATUS s, TYPE t, const void* id, std::size_t n) {
  // `id` is the identifier placed inside the status and need not be the volume: eject passes the
  // CAP, while the shorter overload below passes the volume itself.
  std::vector<uint8_t> e(sizeof(VOLUME_STATUS_ELEMENT));
  std::memcpy(e.data(), &vol, sizeof vol);
  put_response_status(e.data() + offsetof(VOLUME_STATUS_ELEMENT, vol_status), s, t, id, n);
  return e;
}

std::vector<uint8_t> st_volume_element(const VOLID& vol, STATUS s) {
  return st_volume_element(vol, s, TYPE_VOLUME, &vol, sizeof vol);
}

// A 44-byte identifier status element.
std::vector<uint8_t> st_id_element(const void* id, std::size_t n, STATUS s, TYPE t) {
  std::vector<uint8_t> e(sizeof(IDENTIFIER_STATUS_ELEMENT));
  // The copy is cut to the identifier slot; an identifier shorter than the slot leaves the rest
  // zero. `id` must point to at least `n` readable bytes.
  std::memcpy(e.data(), id, std::min<std::size_t>(n, sizeof(IDENTIFIER_SLOT)));
  put_response_status(e.data() + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), s, t, id, n);
  return e;
}

// The distance of a lock entry's field from its lock id: the same in the
// drive and the volume entry.
constexpr std::size_t st_after_lock_id(std::size_t field_of_drive_entry) {
  // Meant for fields at or behind the lock id. For a field in front of it the unsigned subtraction
  // would wrap to a huge offset.
  return field_of_drive_entry - offsetof(DRV_LOCK_INFO, lock_id);
}
// query_lock writes both kinds of lock entry through the offsets of the drive entry. If a field is
// added or moved in one struct but not in the other, the build stops here instead of volume
// answers being laid out wrongly.
static_assert(offsetof(DRV_LOCK_INFO, status) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, status) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, user_id) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, user_id) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, lock_pending) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, lock_pending) - offsetof(VOL_LOCK_INFO, lock_id) &&
              offsetof(DRV_LOCK_INFO, lock_duration) - offsetof(DRV_LOCK_INFO, lock_id) ==
                  offsetof(VOL_LOCK_INFO, lock_duration) - offsetof(VOL_LOCK_INFO, lock_id));

void st_set_lock_id(Response& r, LOCKID id) {
  // The lock id in the answer can differ from the one in the request: a request with lock id 0 is
  // given a new id and learns it from this header field. A response shorter than a header is left
  // as it is.
  if (r.size() >= HEADER) store_be16(r.data() + offsetof(MESSAGE_HEADER, lock_id), static_cast<uint16_t>(id));
}

// ---------------------------------------------------------------------------
// The profile

class LibraryProfile final : public Profile, public DeferredAnswers, public LibraryControl {
 public:
  // Command-line failures and delays are turned into rules in one fault table, so answer() has a
  // single place to ask. The configuration is copied, but the fault table is a shared pointer:
  // rules added here show up for everyone else who holds the table.
  explicit LibraryProfile(const LibraryConfig& config) : config_(config) {
    // Creating a table when none was given lets answer() use it without a null check.
    if (!config_.faults) config_.faults = std::make_shared<FaultTable>();
    for (const LibraryConfig::Failure& f : config_.failures) {
      FaultRule rule;
      rule.kind = FaultKind::fail;
      rule.command = f.command;
      rule.status = f.status;
      // The count is passed on as it is; parse_library_failure leaves it at 0 when the option
      // names no count.
      rule.count = f.count;
      config_.faults->add(rule);
    }
    for (const LibraryConfig::Delay& d : config_.delays) {
      FaultRule rule;
      rule.kind = FaultKind::delay;
      rule.command = d.command;
      // parse_library_delay allows at most 86400 seconds, which is 86,400,000 ms and fits an int.
      rule.delay_ms = static_cast<int>(d.duration.count());
      config_.faults->add(rule);
    }
    // Two time sources are in use: `clock` sets and tests the due times of delayed requests, and
    // `wall_seconds` stamps locks and measures how long they have been held. Both can be supplied
    // by the caller, so a missing one is filled in here.
    if (!config_.clock) config_.clock = [] { return Clock::now(); };
    if (!config_.wall_seconds)
      config_.wall_seconds = [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
      };
  }

  // Must succeed before the profile answers anything, since it fills model_. A saved state wins
  // over the inventory file, and the built-in inventory is used when neither is given. On false
  // `error` is set and the model may be incomplete; make_library_profile then drops the whole
  // object.
  bool start(std::string& error) {
    bool have_state = false;
    if (!config_.state_path.empty()) {
      if (!store_.open(config_.state_path, error)) return false;
      std::string text;
      if (!store_.load(text, have_state, error)) return false;
      // A saved state that does not parse stops the start. Falling back to the inventory would
      // overwrite the saved library with a fresh one in the save further down.
      if (have_state && !parse_inventory(text, model_, error)) {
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
      // A fresh library is saved at once, so the next start with the same state path finds a saved
      // state and no longer reads the inventory.
      if (store_.is_open() && !store_.save(write_inventory(model_), error)) return false;
    }
    // The text is written anew from the model instead of kept as loaded, because commit() compares
    // against the output of write_inventory. A state file that differs in layout alone therefore
    // does not count as a change.
    if (store_.is_open()) saved_ = write_inventory(model_);
    // Taken after the first save, so view() counts just the saves made since the start.
    first_generation_ = store_.generation();
    return true;
  }

  const char* name() const override { return "library"; }

  // The acknowledge goes out first for every request. Then come, in this order, an injected
  // failure, the refusal while idle, an injected delay, and the command itself. The order also
  // decides which fault rules are used up: a request refused for idleness has already consumed a
  // matching failure rule but not a delay rule.
  void answer(const Request& request, ResponseList& out) override {
    out.push_back(make_acknowledge(request));
    const COMMAND command = request.command();
    if (std::optional<FaultRule> f = config_.faults->take(FaultKind::fail, command)) {
      out.push_back(make_status_final(request, f->status, TYPE_NONE));
      return;
    }
    // While a pending idle waits for delayed work to finish, new requests of these commands are
    // turned away too, with their own status, so the outstanding work can run out.
    if (st_refused_when_idle(command) && model_.server_state != STATE_RUN) {
      out.push_back(make_status_final(
          request, model_.server_state == STATE_IDLE_PENDING ? STATUS_IDLE_PENDING : STATUS_RUVEN_IDLE, TYPE_NONE));
      return;
    }
    // A rule with a delay of 0 ms is taken from the table, but the request is carried out right
    // away.
    if (std::optional<FaultRule> d = config_.faults->take(FaultKind::delay, command); d && d->delay_ms > 0) {
      Timed job;
      // The request points into the caller's message buffer, so the job stores its own copy. The
      // command is checked and carried out against the model as it stands when the delay has
      // passed, not as it was on arrival.
      job.keep(request);
      job.due = config_.clock() + std::chrono::milliseconds(d->delay_ms);
      timed_.push_back(std::move(job));
      return;
    }
    execute(request, out);
  }

  // Tells the caller when to poll next; no value means nothing is due.
  std::optional<Clock::time_point> next_deadline() const override {
    std::optional<Clock::time_point> next;
    for (const Timed& t : timed_)
      if (!next || t.due < *next) next = t.due;
    // Answers that are already finished override all timers: the earliest possible time point
    // makes the caller poll at once.
    if (!ready_.empty()) next = Clock::time_point::min();
    return next;
  }

  // Sends finished answers first, then runs each delayed request whose time has come, earliest
  // first. Each job's own responses precede the answers it set free, for example lock requests
  // granted by a delayed unlock.
  void poll_deferred(Clock::time_point now, std::vector<Deferred>& out) override {
    flush_ready(out);
    // The list is searched afresh in each round, since running a job can change it: a delayed
    // cancel removes another entry. With due times 5, 3, 3 and now at 4, the second entry runs,
    // then the third, and the first stays. Equal times keep their order of arrival because the
    // comparison is strict.
    for (;;) {
      auto due = timed_.end();
      for (auto it = timed_.begin(); it != timed_.end(); ++it)
        if (it->due <= now && (due == timed_.end() || it->due < due->due)) due = it;
      if (due == timed_.end()) break;
      // The job leaves the list before it runs, so a delayed idle does not count itself as
      // outstanding work. `job` must live until execute() has returned, as `r` points into its
      // message copy.
      Timed job = std::move(*due);
      timed_.erase(due);
      Request r = job.request();
      ResponseList responses;
      execute(r, responses);
      for (Response& response : responses) out.push_back(Deferred{job.message_id, std::move(response)});
      // With the last delayed request done, a pending idle becomes a full idle. This comes after
      // execute(), so the job still ran in the pending state.
      if (timed_.empty() && model_.server_state == STATE_IDLE_PENDING) set_server_state(STATE_IDLE);
      flush_ready(out);
    }
  }

  // True while a request still has an answer to come: delayed, waiting for a lock, or answered but
  // not yet collected by a poll.
  bool holds(MESSAGE_ID message_id) const override {
    auto same = [message_id](const auto& r) { return r.message_id == message_id; };
    return std::any_of(timed_.begin(), timed_.end(), same) || std::any_of(waits_.begin(), waits_.end(), same) ||
           std::any_of(ready_.begin(), ready_.end(), same);
  }

 private:
  // A copy of a request that is answered later.
  struct KeptRequest {
    MESSAGE_ID message_id = 0;
    int32_t wire_version = VERSION4;
    std::vector<uint8_t> message;
    void keep(const Request& r) {
      message_id = r.message_id;
      wire_version = r.wire_version;
      // The bytes are copied because the original buffer belongs to the caller and need not
      // outlive the call.
      message.assign(r.message, r.message + r.length);
    }
    // The returned request borrows `message`, so it is valid just as long as this object. Code
    // that erases an entry must finish building the response first.
    Request request() const {
      Request r;
      r.message = message.data();
      r.length = message.size();
      r.message_id = message_id;
      r.wire_version = wire_version;
      return r;
    }
  };

  // A request waiting for its duration to pass.
  struct Timed : KeptRequest {
    Clock::time_point due;
  };

  // A lock request that waits for resources other locks hold.
  struct LockElement {
    std::string key;  // drive key as text or the volume label
    // The raw bytes of the DRIVEID or VOLID the request named, sent back in the answer; lookups
    // use `key` instead.
    uint8_t id[8] = {};
    STATUS status = STATUS_SUCCESS;  // STATUS_PENDING while waiting
    uint8_t other[8] = {};           // with STATUS_DEADLOCK: the resource it is deadlocked with
  };
  struct LockWait : KeptRequest {
    // One request names resources of one kind, so the type is kept once for all its elements.
    TYPE type = TYPE_DRIVE;
    LOCKID lock_id = 0;
    // Recorded with the request because the lock may be granted much later, when the unlock
    // request being handled carries another user.
    std::string user;
    std::vector<LockElement> elements;
  };

  // Commands missing from this list still run while the server is idle. START must stay off it, or
  // an idle server could not be brought back to work. Queries, unlock, vary and cancel also go
  // through.
  static bool st_refused_when_idle(COMMAND c) {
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

  void flush_ready(std::vector<Deferred>& out) {
    for (Deferred& d : ready_) out.push_back(std::move(d));
    ready_.clear();
  }

  // --- Changes and their durability -------------------------------------

  struct Snapshot {
    // What commit() needs to undo a change. `ready` is just a length, because handlers append to
    // ready_ and do not remove from it, so cutting it back drops exactly the new answers. Delayed
    // requests are not covered; the handlers run through changing() do not alter them.
    Model model;
    std::deque<LockWait> waits;
    std::size_t ready = 0;
  };
  Snapshot snapshot() const { return Snapshot{model_, waits_, ready_.size()}; }

  // Saves the state; on failure puts `before` back and false.
  bool commit(Snapshot& before) {
    // Without a state file there is nothing that can fail, and the change stands.
    if (!store_.is_open()) return true;
    std::string text = write_inventory(model_);
    // The comparison is on the written text. Waiting lock requests and finished answers are not
    // part of the model, so a change to them alone does not cause a save.
    if (text == saved_) return true;  // nothing changed
    std::string error;
    // A state the next start could not read is never written.
    Model check;
    // The new text is parsed into a scratch model before it replaces the saved one. If it fails,
    // the old file stays and the change is rolled back just as for a failed save.
    bool readable = parse_inventory(text, check, error);
    if (!readable) error = "the new state would not read back (" + error + ")";
    if (readable && store_.save(text, error)) {
      // Updated after the save succeeded, so saved_ keeps matching the file when a save fails.
      saved_ = std::move(text);
      return true;
    }
    std::fprintf(stderr, "ssisim: %s; the change is undone\n", error.c_str());
    // The snapshot is moved from, so it serves for one rollback. All pointers and iterators into
    // model_ and waits_ taken before this point are invalid afterwards; callers must not touch
    // them once commit() has returned false.
    model_ = std::move(before.model);
    waits_ = std::move(before.waits);
    ready_.resize(before.ready);
    return false;
  }

  // If the save fails, commit() restores the former server state, and the caller is not told.
  void set_server_state(STATE s) {
    Snapshot before = snapshot();
    model_.server_state = s;
    commit(before);
  }

  // Runs a mutating handler: the responses it built leave only once the
  // state is saved; a failed save answers STATUS_DATABASE_ERROR instead.
  template <typename F>
  void changing(const Request& r, ResponseList& out, F&& handler) {
    // The snapshot must be taken before the handler runs. The handler may then change the model,
    // the waits and the ready answers freely, as long as its responses go to the list passed to it
    // and not straight to `out`.
    Snapshot before = snapshot();
    ResponseList responses;
    handler(responses);
    if (!commit(before)) {
      out.push_back(make_status_final(r, STATUS_DATABASE_ERROR, TYPE_NONE));
      return;
    }
    for (Response& response : responses) out.push_back(std::move(response));
  }

  void execute(const Request& r, ResponseList& out) {
    // Commands that alter the model run inside changing(). Queries and audit change nothing and
    // skip the snapshot, which copies the whole model. Cancel stays outside as well: it edits
    // timed_, which a snapshot does not restore, and it saves a changed server state through
    // set_server_state().
    switch (r.command()) {
      case COMMAND_MOUNT: changing(r, out, [&](ResponseList& o) { mount(r, o); }); return;
      case COMMAND_DISMOUNT: changing(r, out, [&](ResponseList& o) { dismount(r, o); }); return;
      case COMMAND_MOUNT_SCRATCH: changing(r, out, [&](ResponseList& o) { mount_scratch(r, o); }); return;
      case COMMAND_ENTER: changing(r, out, [&](ResponseList& o) { enter(r, o); }); return;
      case COMMAND_EJECT: changing(r, out, [&](ResponseList& o) { eject(r, o); }); return;
      case COMMAND_LOCK: changing(r, out, [&](ResponseList& o) { lock(r, o); }); return;
      case COMMAND_UNLOCK:
      case COMMAND_CLEAR_LOCK: changing(r, out, [&](ResponseList& o) { unlock(r, o); }); return;
      case COMMAND_QUERY_LOCK: query_lock(r, out); return;
      case COMMAND_SET_SCRATCH: changing(r, out, [&](ResponseList& o) { set_scratch(r, o); }); return;
      case COMMAND_SET_CLEAN: changing(r, out, [&](ResponseList& o) { set_clean(r, o); }); return;
      case COMMAND_SET_CAP: changing(r, out, [&](ResponseList& o) { set_cap(r, o); }); return;
      case COMMAND_DEFINE_POOL: changing(r, out, [&](ResponseList& o) { define_pool(r, o); }); return;
      case COMMAND_DELETE_POOL: changing(r, out, [&](ResponseList& o) { delete_pool(r, o); }); return;
      case COMMAND_VARY: changing(r, out, [&](ResponseList& o) { vary(r, o); }); return;
      case COMMAND_IDLE: changing(r, out, [&](ResponseList& o) { idle(r, o); }); return;
      case COMMAND_START: changing(r, out, [&](ResponseList& o) { start_server(r, o); }); return;
      case COMMAND_CANCEL: cancel(r, out); return;
      case COMMAND_AUDIT: audit(r, out); return;
      case COMMAND_QUERY: query(r, out); return;
      default: out.push_back(make_status_final(r, STATUS_INVALID_COMMAND, TYPE_NONE)); return;
    }
  }

  // --- Lookups and checks -----------------------------------------------

  Drive* find_drive(const DRIVEID& id) {
    auto it = model_.drives.find(key_of(id));
    return it == model_.drives.end() ? nullptr : &it->second;
  }
  Volume* find_volume(const std::string& label) {
    auto it = model_.volumes.find(label);
    return it == model_.volumes.end() ? nullptr : &it->second;
  }
  const Lsm* find_lsm(const LSMID& id) const {
    auto it = model_.lsms.find(key_of(id));
    return it == model_.lsms.end() ? nullptr : &it->second;
  }
  const Acs* find_acs(ACS id) const {
    auto it = model_.acss.find(key_of(id));
    return it == model_.acss.end() ? nullptr : &it->second;
  }

  // Whether the robot can reach an LSM: its ACS and the LSM online.
  STATUS lsm_usable(const LSMID& id) const {
    // The ACS is tested before the LSM, so an unknown LSM in an offline ACS is reported as the ACS
    // being offline. A component in any state other than online, diagnostic included, counts as
    // offline here.
    const Acs* a = find_acs(id.acs);
    if (a == nullptr) return STATUS_ACS_NOT_IN_LIBRARY;
    if (a->state != STATE_ONLINE) return STATUS_ACS_OFFLINE;
    const Lsm* l = find_lsm(id);
    if (l == nullptr) return STATUS_LSM_NOT_IN_LIBRARY;
    if (l->state != STATE_ONLINE) return STATUS_LSM_OFFLINE;
    return STATUS_SUCCESS;
  }

  STATUS drive_usable(const Drive& d) const {
    // A fault in the LSM or ACS takes precedence over the drive's own state.
    STATUS s = lsm_usable(d.id.panel_id.lsm_id);
    if (s != STATUS_SUCCESS) return s;
    return d.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_DRIVE_OFFLINE;
  }

  // A resource locked by another lock is refused: as in use when the
  // request carries no lock id, as the wrong lock id when it carries one.
  static STATUS lock_check(const LockHold& hold, LOCKID request, bool drive) {
    // A hold id of 0 means unlocked. If lock 7 holds the resource, a request with lock id 7
    // passes, one with 0 is told the resource is in use, and one with 9 gets the incorrect lock id
    // status.
    if (hold.id == 0 || hold.id == request) return STATUS_SUCCESS;
    if (request == 0) return drive ? STATUS_DRIVE_IN_USE : STATUS_VOLUME_IN_USE;
    return STATUS_INCORRECT_LOCKID;
  }

  // Sets both ends of the link, the volume's drive and the drive's volume; the two must change
  // together, and dismount clears both. `home` is left alone, so the volume has a cell to return
  // to. Callers must have made all checks, since nothing is tested here.
  void move_to_drive(Volume& v, Drive& d) {
    v.in_drive = true;
    v.drive = d.id;
    d.volume = v.label;
    // The use count of a cleaning cartridge stops at 65535 instead of wrapping to 0.
    if (v.cleaning && v.cur_use < 0xFFFF) ++v.cur_use;
  }

  // --- Mount, dismount, scratch mount -----------------------------------

  void mount_final(const Request& r, ResponseList& out, STATUS s, TYPE t, const VOLID& vol, const DRIVEID& drive) {
    // Shared by mount and dismount. The type of the status decides which identifier goes into it:
    // the drive, the volume, or none for other types. The volume and drive fields are filled in
    // all cases, so a refusal also names what was asked for.
    MOUNT_RESPONSE_BODY b{};
    if (t == TYPE_DRIVE)
      put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t, &drive, sizeof drive);
    else if (t == TYPE_VOLUME)
      put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t, &vol, sizeof vol);
    else
      put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, t);
    b.vol_id = vol;
    b.drive_id = drive;
    out.push_back(make_final(r, &b, sizeof b));
  }

  void mount(const Request& r, ResponseList& out) {
    auto body = st_body<MOUNT_REQUEST>(r);
    VOLID vol = body.volume_id;
    // The label bytes come from the request, so the terminator is set before label_of() reads them
    // as text. Each handler that takes a volume id from a request does the same.
    vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    // A request can carry a list of drives; the first one is used.
    const DRIVEID drive_id = body.drive_id[0];
    auto fail = [&](STATUS s, TYPE t) { mount_final(r, out, s, t, vol, drive_id); };
    // With a count of 0 the first drive slot holds no drive the client named, so this comes before
    // any lookup.
    if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
    const std::string label = label_of(vol);
    if (!valid_label(label)) return fail(STATUS_INVALID_VOLUME, TYPE_VOLUME);
    Drive* d = find_drive(drive_id);
    if (d == nullptr) return fail(STATUS_DRIVE_NOT_IN_LIBRARY, TYPE_DRIVE);
    Volume* v = find_volume(label);
    if (v == nullptr) return fail(STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME);
    // The order of the tests fixes which status a client sees when several apply: the state of the
    // components, then locks, then what occupies the drive or volume, then ACS and media type. For
    // example, a volume locked by another lock and already in a drive is reported as locked.
    STATUS s = drive_usable(*d);
    if (s != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
    // The volume's LSM matters just while it sits in its cell. For a volume already in a drive the
    // test is skipped, so an offline home LSM does not hide the volume-in-drive status.
    if (!v->in_drive && (s = lsm_usable(v->home.panel_id.lsm_id)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
    if ((s = lock_check(d->lock, r.lock_id(), true)) != STATUS_SUCCESS) return fail(s, TYPE_DRIVE);
    if ((s = lock_check(v->lock, r.lock_id(), false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
    if (v->in_drive) return fail(STATUS_VOLUME_IN_DRIVE, TYPE_VOLUME);
    if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
    if (v->home.panel_id.lsm_id.acs != d->id.panel_id.lsm_id.acs) return fail(STATUS_NOT_IN_SAME_ACS, TYPE_DRIVE);
    if (!model_.compatible(v->media, d->type)) return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
    // The first change to the model comes after the last test, so a refused mount leaves
    // everything as it was.
    move_to_drive(*v, *d);
    mount_final(r, out, STATUS_SUCCESS, TYPE_NONE, vol, drive_id);
  }

  // The drive `id` when it is in the library, usable and not locked against
  // `lock`; null and the refusal in `s` otherwise.
  Drive* usable_drive(const DRIVEID& id, LOCKID lock, STATUS& s) {
    // Checks existence, then the path to the drive, then the lock, and stops at the first failure.
    // `s` ends as STATUS_SUCCESS when a drive is returned.
    Drive* d = find_drive(id);
    if (d == nullptr) {
      s = STATUS_DRIVE_NOT_IN_LIBRARY;
      return nullptr;
    }
    if ((s = drive_usable(*d)) != STATUS_SUCCESS || (s = lock_check(d->lock, lock, true)) != STATUS_SUCCESS)
      return nullptr;
    return d;
  }

  void dismount(const Request& r, ResponseList& out) {
    auto body = st_body<DISMOUNT_REQUEST>(r);
    VOLID vol = body.volume_id;
    vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    const DRIVEID drive_id = body.drive_id;
    auto fail = [&](STATUS s, TYPE t) { mount_final(r, out, s, t, vol, drive_id); };
    const bool force = (r.message_options() & FORCE) != 0;
    STATUS s = STATUS_SUCCESS;
    Drive* d = usable_drive(drive_id, r.lock_id(), s);
    if (d == nullptr) return fail(s, TYPE_DRIVE);
    // An empty drive is refused even with FORCE; there is nothing to take out.
    if (d->volume.empty()) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
    // FORCE drops the comparison of labels, so whatever the drive holds is dismounted. It does not
    // override locks on the drive or on the volume.
    if (!force && d->volume != label_of(vol)) return fail(STATUS_VOLUME_NOT_IN_DRIVE, TYPE_VOLUME);
    // The lookup uses the label in the drive and not the one in the request, as the two can differ
    // under FORCE. If the library has no such volume, the drive is still emptied.
    Volume* v = find_volume(d->volume);
    if (v != nullptr && (s = lock_check(v->lock, r.lock_id(), false)) != STATUS_SUCCESS) return fail(s, TYPE_VOLUME);
    // Copied before the drive's label is cleared. A successful answer names the volume that really
    // came out, while a refusal names the requested one.
    VOLID actual = volid_of(d->volume);
    if (v != nullptr) v->in_drive = false;
    d->volume.clear();
    mount_final(r, out, STATUS_SUCCESS, TYPE_NONE, actual, drive_id);
  }

  void mount_scratch(const Request& r, ResponseList& out) {
    auto body = st_body<MOUNT_SCRATCH_REQUEST>(r);
    const POOL pool = body.pool_id;
    const MEDIA_TYPE media = body.media_type;
    const DRIVEID drive_id = body.drive_id[0];
    // Two pools are involved: the status identifier names the requested pool, and `used` is the
    // one the volume came from. They can differ for an overflow pool or a request for any pool.
    auto final_body = [&](STATUS s, TYPE t, POOL used, const VOLID& vol) {
      MOUNT_SCRATCH_RESPONSE_BODY b{};
      uint8_t* at = reinterpret_cast<uint8_t*>(&b.message_status);
      POOLID pid{};
      pid.pool = pool;
      if (t == TYPE_DRIVE) put_response_status(at, s, t, &drive_id, sizeof drive_id);
      else if (t == TYPE_POOL) put_response_status(at, s, t, &pid, sizeof pid);
      else put_response_status(at, s, t);
      b.pool_id.pool = used;
      b.drive_id = drive_id;
      b.vol_id = vol;
      out.push_back(make_final(r, &b, sizeof b));
    };
    auto fail = [&](STATUS s, TYPE t) { final_body(s, t, pool, VOLID{}); };
    if (body.count == 0) return fail(STATUS_COUNT_TOO_SMALL, TYPE_NONE);
    if (media != ANY_MEDIA_TYPE && model_.find_media(media) == nullptr) return fail(STATUS_INVALID_MEDIA_TYPE, TYPE_NONE);
    // A pool of -1 asks for a volume from any pool and skips the range test and the lookup.
    if (pool != -1 && (pool < 0 || pool > MAX_POOL_ID)) return fail(STATUS_INVALID_POOL, TYPE_POOL);
    if (pool != -1 && model_.pools.count(pool) == 0) return fail(STATUS_POOL_NOT_FOUND, TYPE_POOL);
    STATUS s = STATUS_SUCCESS;
    Drive* d = usable_drive(drive_id, r.lock_id(), s);
    if (d == nullptr) return fail(s, TYPE_DRIVE);
    if (!d->volume.empty()) return fail(STATUS_DRIVE_IN_USE, TYPE_DRIVE);
    if (media != ANY_MEDIA_TYPE && !model_.compatible(media, d->type))
      return fail(STATUS_INCOMPATIBLE_MEDIA_TYPE, TYPE_DRIVE);
    // Returns the first suitable volume in label order, so the same library gives the same choice
    // each time. Volumes that are locked, in a drive or out of the robot's reach are passed over
    // and do not fail the request; just when none is left does the caller see null.
    auto pick = [&](POOL from) -> Volume* {
      for (auto& [label, v] : model_.volumes) {
        if (!v.scratch || (from != -1 && v.pool != from) || v.in_drive) continue;
        if (media != ANY_MEDIA_TYPE && v.media != media) continue;
        // Needed even when the request accepts any media type: the volume must still fit this
        // drive.
        if (!model_.compatible(v.media, d->type)) continue;
        if (v.home.panel_id.lsm_id.acs != d->id.panel_id.lsm_id.acs) continue;
        if (lsm_usable(v.home.panel_id.lsm_id) != STATUS_SUCCESS) continue;
        if (lock_check(v.lock, r.lock_id(), false) != STATUS_SUCCESS) continue;
        return &v;
      }
      return nullptr;
    };
    Volume* v = pick(pool);
    // An overflow pool lends from the common pool when it has nothing left.
    if (v == nullptr && pool > 0 && model_.pools[pool].attributes == POOL_ATTRIBUTE_OVERFLOW) v = pick(0);
    if (v == nullptr) return fail(STATUS_SCRATCH_NOT_AVAILABLE, TYPE_POOL);
    // Read before the volume's pool is reset below. If a request for overflow pool 5 is served
    // from the common pool, the answer names pool 0.
    POOL used = v->pool;
    // A mounted scratch volume becomes an ordinary one. Dismounting does not bring it back into a
    // pool; that takes a set-scratch request.
    v->scratch = false;
    v->pool = 0;
    move_to_drive(*v, *d);
    final_body(STATUS_SUCCESS, TYPE_NONE, used, volid_of(v->label));
  }

  // --- CAPs: enter and eject --------------------------------------------

  // The CAP a request names; a negative CAP number picks the CAP of the
  // highest priority (above 0) in the LSM, or in the ACS when the LSM is
  // negative too; `prefer_loaded` prefers CAPs holding cartridges.
  Cap* resolve_cap(const CAPID& id, bool prefer_loaded, STATUS& status) {
    status = STATUS_SUCCESS;
    // A complete id is looked up directly. Priority and state play no part here, so callers that
    // move cartridges test the result with cap_usable().
    if (id.cap >= 0 && id.lsm_id.lsm >= 0 && id.lsm_id.acs >= 0) {
      auto it = model_.caps.find(key_of(id));
      if (it == model_.caps.end()) {
        status = STATUS_CAP_NOT_IN_LIBRARY;
        return nullptr;
      }
      return &it->second;
    }
    Cap* best = nullptr;
    // Each number of the id that is not negative narrows the search; negative ones match
    // everything. CAPs with no priority or not online are left out of this automatic choice.
    for (auto& [k, c] : model_.caps) {
      if (id.lsm_id.acs >= 0 && c.id.lsm_id.acs != id.lsm_id.acs) continue;
      if (id.lsm_id.lsm >= 0 && c.id.lsm_id.lsm != id.lsm_id.lsm) continue;
      if (id.cap >= 0 && c.id.cap != id.cap) continue;
      if (c.priority <= 0 || c.state != STATE_ONLINE) continue;
      // The bonus of 100 puts loaded CAPs first: a loaded CAP of priority 1 ranks 101 and beats an
      // empty one of priority 9. Between equal ranks the first CAP in map order stays, as the
      // comparison is strict.
      auto rank = [&](const Cap& x) { return (prefer_loaded && !x.waiting.empty() ? 100 : 0) + x.priority; };
      if (best == nullptr || rank(c) > rank(*best)) best = &c;
    }
    if (best == nullptr) status = STATUS_NO_CAP_AVAILABLE;
    return best;
  }

  STATUS cap_usable(const Cap& c) const {
    STATUS s = lsm_usable(c.id.lsm_id);
    if (s != STATUS_SUCCESS) return s;
    return c.state == STATE_ONLINE ? STATUS_SUCCESS : STATUS_CAP_OFFLINE;
  }

  static Body st_cap_fixed(STATUS s, const CAPID& cap) {
    // Covers the part in front of the volume list. The count stays 0 until st_emit_list fills it,
    // which is right for a refusal without volumes.
    Body b(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
    b.status(0, s, TYPE_CAP, &cap, sizeof cap);
    b.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &cap, sizeof cap);
    return b;
  }

  void cap_refused(const Request& r, ResponseList& out, STATUS s, const CAPID& cap) {
    Body b = st_cap_fixed(s, cap);
    out.push_back(make_final(r, b.data(), b.size()));
  }

  // Puts a cartridge into the first free cell of the CAP's LSM.
  STATUS place(const std::string& label, MEDIA_TYPE media, const Cap& cap) {
    if (!valid_label(label)) return STATUS_INVALID_VOLUME;
    if (model_.volumes.count(label) != 0) return STATUS_DUPLICATE_LABEL;
    if (model_.volumes.size() >= MAX_VOLUMES) return STATUS_LIBRARY_FAILURE;
    Volume v;
    v.label = label;
    v.media = media;
    // Fills the home cell of the new volume when a free cell is found.
    if (!model_.first_free_cell(cap.id.lsm_id, v.home)) return STATUS_LSM_FULL;
    model_.volumes.emplace(label, std::move(v));
    return STATUS_SUCCESS;
  }

  // Picks the first media type that is not purely for cleaning, since a bare label says nothing
  // about its media. If all types are cleaning media the first one serves; with no types at all
  // the result is UNKNOWN_MEDIA_TYPE, which virtual enter turns into an error for each volume.
  MEDIA_TYPE default_media() const {
    for (const MediaType& m : model_.media)
      if (m.clean != CLN_CART_ALWAYS) return m.code;
    return model_.media.empty() ? UNKNOWN_MEDIA_TYPE : model_.media.front().code;
  }

  void enter(const Request& r, ResponseList& out) {
    // This option decides the layout of the body. A virtual enter takes its labels from the
    // request, whereas a normal enter takes the cartridges waiting in the CAP.
    const bool virtual_enter = (r.extended_options() & VIRTUAL) != 0;
    CAPID cap_id;
    std::vector<std::vector<uint8_t>> elements;
    STATUS s = STATUS_SUCCESS;
    if (virtual_enter) {
      auto body = st_body<VENTER_REQUEST>(r);
      cap_id = body.cap_id;
      // Loaded CAPs get no preference here, because what waits in a CAP has no bearing on a
      // virtual enter.
      Cap* cap = resolve_cap(cap_id, false, s);
      if (cap == nullptr) return cap_refused(r, out, s, cap_id);
      if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
      // From here on the id names the CAP that was chosen, so the answer shows the real one even
      // if the request used negative numbers.
      cap_id = cap->id;
      // Each volume gets its own status and a refused one does not stop the rest. The overall
      // status stays successful.
      for (std::size_t i = 0; i < st_count(body.count); ++i) {
        VOLID vol = body.volume_id[i];
        vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
        const MEDIA_TYPE media = default_media();
        elements.push_back(st_volume_element(
            vol, media == UNKNOWN_MEDIA_TYPE ? STATUS_INVALID_MEDIA_TYPE : place(label_of(vol), media, *cap)));
      }
      Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
      return st_emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
    }
    auto body = st_body<ENTER_REQUEST>(r);
    cap_id = body.cap_id;
    Cap* cap = resolve_cap(cap_id, true, s);
    if (cap == nullptr) return cap_refused(r, out, s, cap_id);
    if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
    cap_id = cap->id;
    // One load is what the CAP holds; a continuous enter takes every load
    // the operator puts in.
    const bool continuous = (r.extended_options() & CONTINUOUS) != 0;
    // With a CAP of size 20 and 50 cartridges waiting, a plain enter takes 20 and a continuous one
    // all 50.
    std::size_t take = continuous ? cap->waiting.size() : std::min<std::size_t>(cap->size, cap->waiting.size());
    // The load is copied out before the waiting list is shortened. Cartridges leave the CAP
    // whatever status place() gives them.
    std::vector<WaitingVolume> load(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
    cap->waiting.erase(cap->waiting.begin(), cap->waiting.begin() + static_cast<std::ptrdiff_t>(take));
    for (const WaitingVolume& w : load) {
      VOLID vol = volid_of(w.label);
      elements.push_back(st_volume_element(vol, place(w.label, w.media, *cap)));
    }
    Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
    // No response lists more volumes than the CAP holds: 50 cartridges through a CAP of size 20
    // are reported as 20, 20 and 10.
    st_emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, std::min<std::size_t>(MAX_ID_COUNT, cap->size));
  }

  // Volumes of a range that are in the library, in label order.
  std::vector<std::string> range_labels(const VOLRANGE& range, STATUS& s) {
    std::vector<std::string> labels;
    VOLID a = range.start_vol_id, b = range.end_vol_id;
    a.external_label[EXTERNAL_LABEL_SIZE] = b.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    std::string first = label_of(a), last = label_of(b);
    s = STATUS_SUCCESS;
    if (!valid_label(first) || !valid_label(last)) {
      s = STATUS_INVALID_VOLUME;
      return labels;
    }
    // Labels are compared as text, which gives a sensible order just for labels of equal length,
    // so a range with ends of different length is refused. A range may start and end at the same
    // label to name one volume.
    if (first.size() != last.size() || first > last) {
      s = STATUS_INVALID_RANGE;
      return labels;
    }
    // Text order lets labels of other lengths fall inside the range: between A10 and A30 also lies
    // A2. The length test leaves it out.
    for (auto it = model_.volumes.lower_bound(first); it != model_.volumes.end() && it->first <= last; ++it)
      if (it->first.size() == first.size()) labels.push_back(it->first);
    if (labels.empty()) s = STATUS_VOLUME_NOT_IN_LIBRARY;
    return labels;
  }

  // Each volume range of a request: the labels of its volumes go to
  // `label`, one by one; a range in error goes to `refused` with its first
  // volume and the error.
  template <typename Label, typename Refused>
  void each_range_volume(const VOLRANGE* ranges, std::size_t count, Label label, Refused refused) {
    // A range in error goes to `refused` alone, because its label list is empty. Ranges may
    // overlap; a label in two of them is passed on twice.
    for (std::size_t i = 0; i < count; ++i) {
      STATUS s;
      std::vector<std::string> labels = range_labels(ranges[i], s);
      if (s != STATUS_SUCCESS) {
        VOLID first = ranges[i].start_vol_id;
        first.external_label[EXTERNAL_LABEL_SIZE] = '\0';
        refused(first, s);
      }
      for (const std::string& l : labels) label(l);
    }
  }

  void eject(const Request& r, ResponseList& out) {
    // The option selects the body layout: ranges of labels or a plain list. Both are first turned
    // into the same list of items, so the checks below exist once.
    const bool ranges = (r.extended_options() & RANGE) != 0;
    CAPID cap_id{};
    std::vector<std::pair<VOLID, STATUS>> items;  // label and a status that already refuses it
    if (ranges) {
      auto body = st_body<EXT_EJECT_REQUEST>(r);
      cap_id = body.cap_id;
      each_range_volume(
          body.volume_range, st_count(body.count),
          [&](const std::string& l) { items.emplace_back(volid_of(l), STATUS_SUCCESS); },
          [&](const VOLID& first, STATUS s) { items.emplace_back(first, s); });
    } else {
      auto body = st_body<EJECT_REQUEST>(r);
      cap_id = body.cap_id;
      for (std::size_t i = 0; i < st_count(body.count); ++i) {
        VOLID vol = body.volume_id[i];
        vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
        items.emplace_back(vol, STATUS_SUCCESS);
      }
    }
    STATUS s = STATUS_SUCCESS;
    Cap* cap = resolve_cap(cap_id, false, s);
    if (cap == nullptr) return cap_refused(r, out, s, cap_id);
    if ((s = cap_usable(*cap)) != STATUS_SUCCESS) return cap_refused(r, out, s, cap->id);
    cap_id = cap->id;
    std::vector<std::vector<uint8_t>> elements;
    for (auto& [vol, refused] : items) {
      // The first error sticks, since each test runs just while `e` is still successful. That also
      // protects `v`: it is set by the lookup and read after the lookup has succeeded.
      STATUS e = refused;
      std::string label = label_of(vol);
      Volume* v = nullptr;
      if (e == STATUS_SUCCESS && !valid_label(label)) e = STATUS_INVALID_VOLUME;
      if (e == STATUS_SUCCESS && (v = find_volume(label)) == nullptr) e = STATUS_VOLUME_NOT_IN_LIBRARY;
      if (e == STATUS_SUCCESS && v->in_drive) e = STATUS_VOLUME_IN_DRIVE;
      if (e == STATUS_SUCCESS) e = lock_check(v->lock, r.lock_id(), false);
      if (e == STATUS_SUCCESS) e = lsm_usable(v->home.panel_id.lsm_id);
      if (e == STATUS_SUCCESS && v->home.panel_id.lsm_id.acs != cap_id.lsm_id.acs) e = STATUS_NOT_IN_SAME_ACS;
      if (e == STATUS_SUCCESS) {
        // The volume must be gone before the waiters are looked at. release_waiters() then finds
        // no lock for the label and ends the wait with a not-in-library status; the other way
        // round it would grant a lock on a volume about to vanish. `v` must not be used after the
        // erase.
        model_.volumes.erase(label);
        release_waiters(TYPE_VOLUME, label);
      }
      // The status names the CAP the volume went to, while the element itself names the volume.
      elements.push_back(st_volume_element(vol, e, TYPE_CAP, &cap_id, sizeof cap_id));
    }
    Body fixed = st_cap_fixed(STATUS_SUCCESS, cap_id);
    st_emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, std::min<std::size_t>(MAX_ID_COUNT, cap->size));
  }

  // --- Locks ------------------------------------------------------------

  static std::string st_drive_key(const DRIVEID& id) { return std::to_string(key_of(id)); }

  // Null means the resource is not in the library; a resource that exists but is not locked gives
  // a hold with id 0. The pointer leads into model_, so the holder can be changed through it.
  LockHold* hold_of(TYPE type, const std::string& key) {
    if (type == TYPE_DRIVE) {
      uint32_t k = 0;
      std::from_chars(key.data(), key.data() + key.size(), k);
      auto it = model_.drives.find(k);
      return it == model_.drives.end() ? nullptr : &it->second.lock;
    }
    Volume* v = find_volume(key);
    return v == nullptr ? nullptr : &v->lock;
  }

  // Waiting requests count too: one may hold nothing yet, and giving its id to someone else would
  // merge two locks.
  bool lock_in_use(LOCKID id) const {
    for (const auto& [k, d] : model_.drives)
      if (d.lock.id == id) return true;
    for (const auto& [k, v] : model_.volumes)
      if (v.lock.id == id) return true;
    for (const LockWait& w : waits_)
      if (w.lock_id == id) return true;
    return false;
  }

  // Goes round the ids from 1 to 32767, starting where the last search stopped, so a released id
  // is not reused at once. If 32767 is next and taken, the search goes on at 1. After 32767 failed
  // tries all ids are in use and 0 is returned, which is no valid lock id.
  LOCKID new_lock_id() {
    for (int i = 0; i < 32767; ++i) {
      LOCKID id = model_.next_lock_id;
      model_.next_lock_id = static_cast<LOCKID>(id >= 32767 ? 1 : id + 1);
      if (!lock_in_use(id)) return id;
    }
    return 0;
  }

  // Counts waiting elements, not requests, so a request that names the resource twice adds two.
  int pending_on(TYPE type, const std::string& key) const {
    int n = 0;
    for (const LockWait& w : waits_)
      if (w.type == type)
        for (const LockElement& e : w.elements)
          if (e.status == STATUS_PENDING && e.key == key) ++n;
    return n;
  }

  // With lock `mine` about to wait for a resource that lock `holder` holds:
  // a resource `mine` holds that `holder` already waits for, if any.
  const LockElement* deadlock_with(LOCKID mine, LOCKID holder) {
    for (const LockWait& w : waits_) {
      if (w.lock_id != holder) continue;
      for (const LockElement& e : w.elements) {
        if (e.status != STATUS_PENDING) continue;
        LockHold* h = hold_of(w.type, e.key);
        if (h != nullptr && h->id == mine) return &e;
      }
    }
    return nullptr;
  }

  Response lock_response(const Request& r, TYPE type, LOCKID lock_id, const std::vector<LockElement>& elements,
                         STATUS whole) {
    const bool drives = type == TYPE_DRIVE;
    // Sized with the larger of the two element kinds and cut to the bytes used at the end. Three
    // drives reserve 3 × 48 = 144 bytes for the list and use 3 × 44 = 132.
    Body b(offsetof(LOCK_RESPONSE_BODY, list) + elements.size() * sizeof(VOLUME_STATUS_ELEMENT));
    b.status(0, whole, TYPE_LOCK, &lock_id, sizeof lock_id);
    b.u16(offsetof(RESPONSE_STATUS, identifier), static_cast<uint16_t>(lock_id));
    b.i32(offsetof(LOCK_RESPONSE_BODY, type), type);
    b.u16(offsetof(LOCK_RESPONSE_BODY, count), static_cast<uint32_t>(elements.size()));
    std::size_t at = offsetof(LOCK_RESPONSE_BODY, list);
    for (const LockElement& e : elements) {
      if (drives) {
        b.bytes(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id), e.id, sizeof(DRIVEID));
        // For a deadlock the status names the other resource, the one this lock holds and the
        // other lock waits for; in all other cases it names the element's own resource.
        if (e.status == STATUS_DEADLOCK) b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, e.other, sizeof(DRIVEID));
        else b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, e.id, sizeof(DRIVEID));
        at += sizeof(IDENTIFIER_STATUS_ELEMENT);
      } else {
        b.bytes(at + offsetof(VOLUME_STATUS_ELEMENT, vol_id), e.id, sizeof(VOLID));
        if (e.status == STATUS_DEADLOCK) b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, e.other, sizeof(VOLID));
        else b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, e.id, sizeof(VOLID));
        at += sizeof(VOLUME_STATUS_ELEMENT);
      }
    }
    // Drops the reserve left over by the smaller drive elements.
    b.resize(at);
    Response response = make_final(r, b.data(), b.size());
    st_set_lock_id(response, lock_id);
    return response;
  }

  // Lists of the lock family: the resources and their keys.
  struct Resource {
    std::string key;
    uint8_t id[8] = {};
    // False for a malformed volume label. Drive ids are not judged here; an unknown drive shows up
    // later as a failed lookup.
    bool valid = true;
  };
  std::vector<Resource> resources_of(const Request& r, TYPE& type) {
    auto body = st_body<LOCK_REQUEST>(r);
    // Every type other than a drive is handled as a volume, so the rest of the lock code has two
    // cases to deal with.
    type = body.type == TYPE_DRIVE ? TYPE_DRIVE : TYPE_VOLUME;
    std::vector<Resource> out;
    for (std::size_t i = 0; i < st_count(body.count); ++i) {
      Resource res;
      if (type == TYPE_DRIVE) {
        std::memcpy(res.id, &body.identifier.drive_id[i], sizeof(DRIVEID));
        res.key = st_drive_key(body.identifier.drive_id[i]);
      } else {
        VOLID vol = body.identifier.volume_id[i];
        vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
        std::memcpy(res.id, &vol, sizeof vol);
        res.key = label_of(vol);
        res.valid = valid_label(res.key);
      }
      out.push_back(std::move(res));
    }
    return out;
  }

  // The drives (`type` TYPE_DRIVE) or volumes whose lock id `selected`
  // picks, in key order.
  template <typename Selected>
  std::vector<Resource> locked_resources(TYPE type, Selected selected) const {
    std::vector<Resource> out;
    if (type == TYPE_DRIVE) {
      for (const auto& [k, d] : model_.drives)
        if (selected(d.lock.id)) {
          Resource res;
          std::memcpy(res.id, &d.id, sizeof d.id);
          res.key = st_drive_key(d.id);
          out.push_back(res);
        }
    } else {
      for (const auto& [label, v] : model_.volumes)
        if (selected(v.lock.id)) {
          Resource res;
          VOLID vol = volid_of(label);
          std::memcpy(res.id, &vol, sizeof vol);
          res.key = label;
          out.push_back(res);
        }
    }
    return out;
  }

  STATUS absent(TYPE type) const { return type == TYPE_DRIVE ? STATUS_DRIVE_NOT_IN_LIBRARY : STATUS_VOLUME_NOT_IN_LIBRARY; }

  // Each resource is decided on its own: free ones are locked at once, even if others in the same
  // request fail or have to wait. The overall status is successful in that case, and clients must
  // read the status of each element.
  void lock(const Request& r, ResponseList& out) {
    TYPE type;
    std::vector<Resource> resources = resources_of(r, type);
    const bool wait = (r.extended_options() & WAIT) != 0;
    LOCKID id = r.lock_id();
    if (id < 0) {
      std::vector<LockElement> none;
      out.push_back(lock_response(r, type, id, none, STATUS_INVALID_LOCKID));
      return;
    }
    // Lock id 0 asks for a new lock. Any positive id extends that lock with more resources, and
    // the request is not required to show that the id is already known.
    if (id == 0 && (id = new_lock_id()) == 0) {
      std::vector<LockElement> none;
      out.push_back(lock_response(r, type, 0, none, STATUS_LOCK_FAILED));  // every lock id is taken
      return;
    }
    // Collects the elements whether or not anything has to wait; it joins waits_ just if at least
    // one does.
    LockWait pending;
    pending.type = type;
    pending.lock_id = id;
    pending.user = st_user_of(r);
    const int64_t now = config_.wall_seconds();
    bool waiting = false;
    for (const Resource& res : resources) {
      LockElement e;
      e.key = res.key;
      std::memcpy(e.id, res.id, sizeof e.id);
      LockHold* h = res.valid ? hold_of(type, res.key) : nullptr;
      if (!res.valid) {
        e.status = STATUS_INVALID_VOLUME;
      } else if (h == nullptr) {
        e.status = absent(type);
      } else if (h->id == 0 || h->id == id) {
        // A resource this lock already holds keeps its user and start time; locking it again is a
        // success without effect.
        if (h->id == 0) *h = LockHold{id, pending.user, now};
        e.status = STATUS_SUCCESS;
      } else if (const LockElement* other = deadlock_with(id, h->id)) {
        // Tested before the wait option, so a deadlock is reported whether or not the client
        // offered to wait. Waiting here would leave both locks stuck until one is cancelled or
        // cleared.
        e.status = STATUS_DEADLOCK;
        std::memcpy(e.other, other->id, sizeof e.other);
      } else if (wait) {
        e.status = STATUS_PENDING;
        waiting = true;
      } else {
        e.status = STATUS_LOCK_FAILED;
      }
      pending.elements.push_back(e);
    }
    // While one element waits, the whole answer is held back, including the elements already
    // granted. It is sent once when the last wait ends.
    if (!waiting) {
      out.push_back(lock_response(r, type, id, pending.elements, STATUS_SUCCESS));
      return;
    }
    pending.keep(r);
    waits_.push_back(std::move(pending));
  }

  // A resource became free: the oldest lock waiting for it gets it, and a
  // lock request that no longer waits for anything is answered.
  void release_waiters(TYPE type, const std::string& key) {
    // The resource must be free or gone when this is called, because a lock found here is
    // overwritten without a check. New requests are appended to waits_, so walking from the front
    // serves the oldest first.
    LockHold* h = hold_of(type, key);
    for (auto it = waits_.begin(); it != waits_.end(); ++it) {
      if (it->type != type) continue;
      for (LockElement& e : it->elements) {
        if (e.status != STATUS_PENDING || e.key != key) continue;
        if (h == nullptr) {
          e.status = absent(type);
        } else {
          *h = LockHold{it->lock_id, it->user, config_.wall_seconds()};
          e.status = STATUS_SUCCESS;
        }
        // May erase the entry behind `it`, so neither `it` nor `e` can be used afterwards; the
        // return must follow directly.
        finish_wait(it);
        return;
      }
    }
  }

  void finish_wait(std::deque<LockWait>::iterator it) {
    // Does nothing while any element still waits. Otherwise the entry is erased and the caller's
    // iterator is dead, so callers have to allow for both outcomes.
    for (const LockElement& e : it->elements)
      if (e.status == STATUS_PENDING) return;
    // This request borrows the message stored in the entry, so the response is built before the
    // erase.
    Request r = it->request();
    // The lock holder's answer belongs to another request than the one being handled, so it goes
    // to ready_ and leaves with the next poll. The overall status is successful; elements that
    // failed show it themselves.
    ready_.push_back(Deferred{it->message_id, lock_response(r, it->type, it->lock_id, it->elements, STATUS_SUCCESS)});
    waits_.erase(it);
  }

  void unlock(const Request& r, ResponseList& out) {
    TYPE type;
    std::vector<Resource> resources = resources_of(r, type);
    const bool clear = r.command() == COMMAND_CLEAR_LOCK;
    const LOCKID id = r.lock_id();
    std::vector<LockElement> elements;
    // An unlock must name its lock. Clearing works on the resources listed, whoever holds them,
    // and ignores the lock id in the header.
    if (!clear && id <= 0) {
      out.push_back(lock_response(r, type, id, elements, STATUS_INVALID_LOCKID));
      return;
    }
    // An unlock without a list releases everything the lock holds.
    if (!clear && resources.empty()) resources = locked_resources(type, [&](LOCKID held) { return held == id; });
    for (const Resource& res : resources) {
      LockElement e;
      e.key = res.key;
      std::memcpy(e.id, res.id, sizeof e.id);
      LockHold* h = res.valid ? hold_of(type, res.key) : nullptr;
      if (!res.valid) e.status = STATUS_INVALID_VOLUME;
      else if (h == nullptr) e.status = absent(type);
      else if (h->id == 0) e.status = type == TYPE_DRIVE ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
      else if (!clear && h->id != id) e.status = STATUS_INCORRECT_LOCKID;
      else {
        *h = LockHold{};
        // By now the hold has been reset, which release_waiters() below requires.
        e.status = STATUS_SUCCESS;
        // Clearing ends the waits before the resource is passed on, so no waiter inherits it and
        // it stays free. With a plain unlock this step is skipped and the oldest waiter gets the
        // lock next.
        if (clear) cancel_waits_on(type, res.key);
        release_waiters(type, res.key);
      }
      // For a clear the aim is a free resource, so one that was free already counts as a success.
      // An unlock keeps the available status.
      if (clear && e.status == STATUS_DRIVE_AVAILABLE) e.status = STATUS_SUCCESS;
      if (clear && e.status == STATUS_VOLUME_AVAILABLE) e.status = STATUS_SUCCESS;
      elements.push_back(e);
    }
    // Clearing can touch resources of several locks, so its answer carries lock id 0.
    out.push_back(lock_response(r, type, clear ? 0 : id, elements, STATUS_SUCCESS));
  }

  // Clearing a lock also ends the waits for the resource: those elements
  // fail, and requests left waiting for nothing are answered.
  void cancel_waits_on(TYPE type, const std::string& key) {
    // Uses an index and not an iterator, since finish_wait() may erase the entry. If entry 0 of
    // three is answered and erased, the former entry 1 moves to 0, so the index advances just when
    // the size is unchanged.
    for (std::size_t i = 0; i < waits_.size();) {
      bool touched = false;
      if (waits_[i].type == type)
        for (LockElement& e : waits_[i].elements)
          if (e.status == STATUS_PENDING && e.key == key) {
            e.status = STATUS_LOCK_FAILED;
            touched = true;
          }
      std::size_t before = waits_.size();
      if (touched) finish_wait(waits_.begin() + static_cast<std::ptrdiff_t>(i));
      if (waits_.size() == before) ++i;
    }
  }

  void query_lock(const Request& r, ResponseList& out) {
    TYPE type;
    std::vector<Resource> resources = resources_of(r, type);
    const LOCKID id = r.lock_id();
    if (resources.empty()) {
      // Everything the header's lock id holds; with lock id 0 every lock.
      resources = locked_resources(type, [&](LOCKID held) { return held != 0 && (id == 0 || held == id); });
    }
    const bool drives = type == TYPE_DRIVE;
    const std::size_t entry = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
    // Lock entries carry a user name and are bulky, so the number per response is limited both by
    // MAX_ID_COUNT and by what fits into the largest response body behind the fixed part.
    const std::size_t per = std::min<std::size_t>(MAX_ID_COUNT, (MAX_RESPONSE_BODY_SIZE - offsetof(QUERY_LOCK_RESPONSE_BODY, list)) / entry);
    const int64_t now = config_.wall_seconds();
    std::vector<std::vector<uint8_t>> entries;
    for (const Resource& res : resources) {
      std::vector<uint8_t> e(entry);
      // The lock id sits at a different offset in the two entries because the resource ids in
      // front of it differ. Everything behind it is reached through the shared distances of
      // st_after_lock_id().
      const std::size_t info = drives ? offsetof(DRV_LOCK_INFO, lock_id) : offsetof(VOL_LOCK_INFO, lock_id);
      std::memcpy(e.data(), res.id, drives ? sizeof(DRIVEID) : sizeof(VOLID));
      LockHold* h = res.valid ? hold_of(type, res.key) : nullptr;
      STATUS s;
      if (!res.valid) s = STATUS_INVALID_VOLUME;
      else if (h == nullptr) s = absent(type);
      else if (h->id == 0) s = drives ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE;
      else s = STATUS_SUCCESS;
      if (h != nullptr && h->id != 0) {
        store_be16(e.data() + info, static_cast<uint16_t>(h->id));
        // If the wall clock was set back since the lock was taken, the difference is negative and
        // is shown as 0. The upper bound below keeps a huge value from wrapping in the 32-bit
        // field.
        int64_t held = std::max<int64_t>(0, now - h->since);
        store_be32(e.data() + info + st_after_lock_id(offsetof(DRV_LOCK_INFO, lock_duration)), static_cast<uint32_t>(std::min<int64_t>(held, UINT32_MAX)));
        // A name of full length is stored without a terminator; a shorter one is followed by the
        // zeros of the fresh entry.
        std::memcpy(e.data() + info + st_after_lock_id(offsetof(DRV_LOCK_INFO, user_id)), h->user.data(), std::min<std::size_t>(h->user.size(), MAX_USER_LENGTH));
      }
      if (h != nullptr) store_be32(e.data() + info + st_after_lock_id(offsetof(DRV_LOCK_INFO, lock_pending)), static_cast<uint32_t>(pending_on(type, res.key)));
      store_be32(e.data() + info + st_after_lock_id(offsetof(DRV_LOCK_INFO, status)), static_cast<uint32_t>(s));
      entries.push_back(std::move(e));
    }
    Body fixed(offsetof(QUERY_LOCK_RESPONSE_BODY, list));
    fixed.status(0, STATUS_SUCCESS, TYPE_LOCK);
    fixed.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type), type);
    st_emit_list(r, out, fixed, offsetof(QUERY_LOCK_RESPONSE_BODY, count), entry, entries, per);
  }

  // --- Scratch, clean, pools, CAP settings ------------------------------

  void set_scratch(const Request& r, ResponseList& out) {
    auto body = st_body<SET_SCRATCH_REQUEST>(r);
    // With RESET the volumes leave their scratch pool, so the pool in the request is neither
    // checked nor used, though it is still echoed.
    const bool reset = (r.extended_options() & RESET) != 0;
    const POOL pool = body.pool_id;
    Body fixed(offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
    POOLID pid{};
    pid.pool = pool;
    fixed.bytes(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), &pid, sizeof pid);
    std::vector<std::vector<uint8_t>> elements;
    if (!reset && (pool < 0 || pool > MAX_POOL_ID)) {
      fixed.status(0, STATUS_INVALID_POOL, TYPE_POOL, &pid, sizeof pid);
      // An unusable pool refuses the whole request: one final response with that status and no
      // volume elements.
      return st_emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
    }
    if (!reset && model_.pools.count(pool) == 0) {
      fixed.status(0, STATUS_POOL_NOT_FOUND, TYPE_POOL, &pid, sizeof pid);
      return st_emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
    }
    auto refused = [&](const VOLID& first, STATUS s) { elements.push_back(st_volume_element(first, s)); };
    auto update = [&](const std::string& label) {
      // The label comes from range_labels(), so the volume exists and the index operator does not
      // create one.
      Volume& v = model_.volumes[label];
      STATUS e = lock_check(v.lock, r.lock_id(), false);
      // A volume is either scratch or cleaning. This test and its counterpart in set_clean() keep
      // the two apart.
      if (e == STATUS_SUCCESS && v.cleaning) e = STATUS_INCORRECT_ATTRIBUTE;
      // A volume in a drive cannot become scratch, but RESET may still take the mark away from it.
      if (e == STATUS_SUCCESS && !reset && v.in_drive) e = STATUS_VOLUME_IN_DRIVE;
      if (e == STATUS_SUCCESS) {
        v.scratch = !reset;
        // Pool 0 is where volumes without the scratch mark belong, the same value a scratch mount
        // leaves behind.
        v.pool = reset ? 0 : pool;
      }
      elements.push_back(st_volume_element(volid_of(label), e));
    };
    each_range_volume(body.vol_range, st_count(body.count), update, refused);
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    st_emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  void set_clean(const Request& r, ResponseList& out) {
    auto body = st_body<SET_CLEAN_REQUEST>(r);
    const bool reset = (r.extended_options() & RESET) != 0;
    Body fixed(offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    fixed.u16(offsetof(SET_CLEAN_RESPONSE_BODY, max_use), body.max_use);
    std::vector<std::vector<uint8_t>> elements;
    auto refused = [&](const VOLID& first, STATUS s) { elements.push_back(st_volume_element(first, s)); };
    auto update = [&](const std::string& label) {
      Volume& v = model_.volumes[label];
      // Can be null for a media type the library does not list; the two media tests are then
      // skipped.
      const MediaType* m = model_.find_media(v.media);
      STATUS e = lock_check(v.lock, r.lock_id(), false);
      if (e == STATUS_SUCCESS && v.scratch) e = STATUS_INCORRECT_ATTRIBUTE;
      // The media type has the last word: media that cannot clean is not made a cleaning
      // cartridge, and media made for cleaning cannot lose that role.
      if (e == STATUS_SUCCESS && !reset && m != nullptr && m->clean == CLN_CART_NEVER) e = STATUS_INCORRECT_ATTRIBUTE;
      if (e == STATUS_SUCCESS && reset && m != nullptr && m->clean == CLN_CART_ALWAYS) e = STATUS_INCORRECT_ATTRIBUTE;
      if (e == STATUS_SUCCESS) {
        if (reset) {
          v.cleaning = false;
          v.max_use = v.cur_use = 0;
        } else {
          // The count of uses starts at 0 when a volume becomes a cleaning cartridge. For one that
          // already is, just the limit changes and the uses so far are kept.
          if (!v.cleaning) v.cur_use = 0;
          v.cleaning = true;
          v.max_use = body.max_use;
        }
      }
      elements.push_back(st_volume_element(volid_of(label), e));
    };
    each_range_volume(body.vol_range, st_count(body.count), update, refused);
    st_emit_list(r, out, fixed, offsetof(SET_CLEAN_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  void define_pool(const Request& r, ResponseList& out) {
    auto body = st_body<DEFINE_POOL_REQUEST>(r);
    const uint32_t low = body.low_water_mark, high = body.high_water_mark, attributes = body.pool_attributes;
    Body fixed(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status));
    fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark), low);
    fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, high_water_mark), high);
    fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_attributes), attributes);
    std::vector<std::vector<uint8_t>> elements;
    // The marks and attributes apply to every pool in the list, so they are judged once and the
    // result is copied to each element. With low 10 and high 5 all pools get the invalid value
    // status and none is changed. Equal marks are accepted.
    STATUS whole = STATUS_SUCCESS;
    if (low > high) whole = STATUS_INVALID_VALUE;
    else if (attributes != 0 && attributes != POOL_ATTRIBUTE_OVERFLOW) whole = STATUS_INCORRECT_ATTRIBUTE;
    for (std::size_t i = 0; i < st_count(body.count); ++i) {
      POOLID pid = body.pool_id[i];
      const POOL p = pid.pool;
      STATUS e = whole;
      if (e == STATUS_SUCCESS && (p < 0 || p > MAX_POOL_ID)) e = STATUS_INVALID_POOL;
      // The limit concerns new pools; an existing one can still be redefined when the library is
      // full.
      if (e == STATUS_SUCCESS && model_.pools.count(p) == 0 && model_.pools.size() >= MAX_COMPONENTS)
        e = STATUS_LIBRARY_FAILURE;
      // Creates the pool or replaces the settings of an existing one. Its volumes are not touched,
      // as they refer to the pool by number.
      if (e == STATUS_SUCCESS) model_.pools[p] = Pool{p, low, high, attributes};
      elements.push_back(st_id_element(&pid, sizeof pid, e, TYPE_POOL));
    }
    fixed.status(0, whole, TYPE_NONE);
    st_emit_list(r, out, fixed, offsetof(DEFINE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  void delete_pool(const Request& r, ResponseList& out) {
    auto body = st_body<DELETE_POOL_REQUEST>(r);
    Body fixed(offsetof(DELETE_POOL_RESPONSE_BODY, pool_status));
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    std::vector<std::vector<uint8_t>> elements;
    for (std::size_t i = 0; i < st_count(body.count); ++i) {
      POOLID pid = body.pool_id[i];
      const POOL p = pid.pool;
      STATUS e = STATUS_SUCCESS;
      // Pools are checked and deleted one after the other, so a pool named twice is deleted first
      // and then not found. A pool that still has volumes stays, because deleting it would leave
      // them pointing at a pool that no longer exists.
      if (p < 0 || p > MAX_POOL_ID) e = STATUS_INVALID_POOL;
      else if (model_.pools.count(p) == 0) e = STATUS_POOL_NOT_FOUND;
      else if (p == 0) e = STATUS_INVALID_POOL;  // the common pool stays
      else if (model_.pool_volume_count(p) != 0) e = STATUS_POOL_NOT_EMPTY;
      else model_.pools.erase(p);
      elements.push_back(st_id_element(&pid, sizeof pid, e, TYPE_POOL));
    }
    st_emit_list(r, out, fixed, offsetof(DELETE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  void set_cap(const Request& r, ResponseList& out) {
    auto body = st_body<SET_CAP_REQUEST>(r);
    const CAP_PRIORITY priority = body.cap_priority;
    const CAP_MODE mode = body.cap_mode;
    Body fixed(offsetof(SET_CAP_RESPONSE_BODY, cap_status));
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    fixed.i8(offsetof(SET_CAP_RESPONSE_BODY, cap_priority), priority);
    fixed.i32(offsetof(SET_CAP_RESPONSE_BODY, cap_mode), mode);
    std::vector<std::vector<uint8_t>> elements;
    for (std::size_t i = 0; i < st_count(body.count); ++i) {
      const CAPID id = body.cap_id[i];
      STATUS e = STATUS_SUCCESS;
      auto it = model_.caps.find(key_of(id));
      // Negative numbers do not select a CAP here, unlike in enter and eject. The tests must keep
      // this order, since those on the CAP's mode use `it`, which is valid just after the
      // not-in-library test.
      if (id.cap < 0 || id.lsm_id.lsm < 0 || id.lsm_id.acs < 0) e = STATUS_INVALID_CAP;
      else if (it == model_.caps.end()) e = STATUS_CAP_NOT_IN_LIBRARY;
      else if (priority != SAME_PRIORITY && (priority < NO_PRIORITY || priority > MAX_PRIORITY)) e = STATUS_INVALID_VALUE;
      else if (mode != CAP_MODE_SAME && mode != CAP_MODE_AUTOMATIC && mode != CAP_MODE_MANUAL)
        e = STATUS_INCORRECT_CAP_MODE;
      else if (mode != CAP_MODE_SAME && mode != it->second.mode && !it->second.waiting.empty())
        e = STATUS_CAP_IN_USE;
      else {
        // Priority and mode are applied together in the last branch, so a refused mode leaves the
        // priority unchanged as well. A mode change is refused while cartridges wait in the CAP;
        // the SAME values leave a setting as it is.
        if (priority != SAME_PRIORITY) it->second.priority = priority;
        if (mode != CAP_MODE_SAME) it->second.mode = mode;
      }
      elements.push_back(st_id_element(&id, sizeof id, e, TYPE_CAP));
    }
    st_emit_list(r, out, fixed, offsetof(SET_CAP_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  // --- Vary, idle, start, cancel ----------------------------------------

  // Varies the component `id` of `components` to `state` unless `e`, the
  // status so far, already refuses it; its identifier status element.
  template <typename Components, typename Id>
  static std::vector<uint8_t> st_vary_in(Components& components, Id id, STATUS e, STATUS missing, STATE state,
                                         TYPE type) {
    // A missing component is reported as such even if the requested state was invalid too. The
    // state changes just when the component exists and no earlier test refused it.
    auto it = components.find(key_of(id));
    if (it == components.end())
      e = missing;
    else if (e == STATUS_SUCCESS)
      it->second.state = state;
    return st_id_element(&id, sizeof id, e, type);
  }

  void vary(const Request& r, ResponseList& out) {
    auto body = st_body<VARY_REQUEST>(r);
    const STATE state = body.state;
    const TYPE type = body.type;
    Body fixed(offsetof(VARY_RESPONSE_BODY, id_status));
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    fixed.i32(offsetof(VARY_RESPONSE_BODY, state), state);
    fixed.i32(offsetof(VARY_RESPONSE_BODY, type), type);
    std::vector<std::vector<uint8_t>> elements;
    // Anything other than these three states is refused for each component, while the request as a
    // whole still gets its list of elements.
    const bool device_state = state == STATE_ONLINE || state == STATE_OFFLINE || state == STATE_DIAGNOSTIC;
    for (std::size_t i = 0; i < st_count(body.count); ++i) {
      STATUS e = device_state ? STATUS_SUCCESS : STATUS_INVALID_STATE;
      switch (type) {
        case TYPE_ACS:
          elements.push_back(
              st_vary_in(model_.acss, body.identifier.acs_id[i], e, STATUS_ACS_NOT_IN_LIBRARY, state, type));
          break;
        case TYPE_LSM:
          elements.push_back(
              st_vary_in(model_.lsms, body.identifier.lsm_id[i], e, STATUS_LSM_NOT_IN_LIBRARY, state, type));
          break;
        case TYPE_CAP:
          elements.push_back(
              st_vary_in(model_.caps, body.identifier.cap_id[i], e, STATUS_CAP_NOT_IN_LIBRARY, state, type));
          break;
        case TYPE_DRIVE: {
          // Drives do not go through st_vary_in() because a drive locked by another lock must not
          // be varied. The other components here have no locks.
          DRIVEID id = body.identifier.drive_id[i];
          Drive* d = find_drive(id);
          if (d == nullptr) e = STATUS_DRIVE_NOT_IN_LIBRARY;
          else if (e == STATUS_SUCCESS && (e = lock_check(d->lock, r.lock_id(), true)) == STATUS_SUCCESS)
            d->state = state;
          elements.push_back(st_id_element(&id, sizeof id, e, TYPE_DRIVE));
          break;
        }
        case TYPE_PORT:
          // A port has no diagnostic state.
          if (e == STATUS_SUCCESS && state == STATE_DIAGNOSTIC) e = STATUS_INVALID_STATE;
          elements.push_back(
              st_vary_in(model_.ports, body.identifier.port_id[i], e, STATUS_PORT_NOT_IN_LIBRARY, state, type));
          break;
        default: {
          // Ends the request with a single status; no element list is sent.
          out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
          return;
        }
      }
    }
    st_emit_list(r, out, fixed, offsetof(VARY_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }

  void idle(const Request& r, ResponseList& out) {
    const bool force = (r.message_options() & FORCE) != 0;
    // Without FORCE, delayed requests still outstanding lead to the pending state, and
    // poll_deferred() or cancel() completes the change when the last one is gone. Lock requests
    // that wait do not count. With FORCE the server goes idle at once, also from the pending
    // state; a repeated idle without it changes nothing.
    if (model_.server_state == STATE_RUN)
      model_.server_state = (!force && !timed_.empty()) ? STATE_IDLE_PENDING : STATE_IDLE;
    else if (force)
      model_.server_state = STATE_IDLE;
    IDLE_RESPONSE_BODY b{};
    put_response_status(reinterpret_cast<uint8_t*>(&b), STATUS_SUCCESS, TYPE_NONE);
    out.push_back(make_final(r, &b, sizeof b));
  }

  void start_server(const Request& r, ResponseList& out) {
    // Applies from any state, so it also calls off a pending idle.
    model_.server_state = STATE_RUN;
    START_RESPONSE_BODY b{};
    put_response_status(reinterpret_cast<uint8_t*>(&b), STATUS_SUCCESS, TYPE_NONE);
    out.push_back(make_final(r, &b, sizeof b));
  }

  // Two answers result from a hit: the cancelled request gets its own final response through
  // ready_, and the cancel request gets its status through `out`. Requests that are already
  // answered, or unknown, give the message not found status.
  void cancel(const Request& r, ResponseList& out) {
    auto body = st_body<CANCEL_REQUEST>(r);
    const MESSAGE_ID target = body.message_id;
    CANCEL_RESPONSE_BODY b{};
    b.request = target;
    STATUS s = STATUS_MESSAGE_NOT_FOUND;
    for (auto it = timed_.begin(); it != timed_.end(); ++it) {
      if (it->message_id != target) continue;
      // Points into the entry's message copy, so the erase must come after the response is built.
      Request cancelled = it->request();
      ready_.push_back(Deferred{target, make_status_final(cancelled, STATUS_CANCELLED, TYPE_NONE)});
      timed_.erase(it);
      s = STATUS_SUCCESS;
      // Removing the last delayed request also completes a pending idle, just as finishing it
      // would.
      if (timed_.empty() && model_.server_state == STATE_IDLE_PENDING) set_server_state(STATE_IDLE);
      break;
    }
    // Searched just when the target was not among the delayed requests; finding it there has
    // already set `s` to success.
    for (auto it = waits_.begin(); s != STATUS_SUCCESS && it != waits_.end(); ++it) {
      if (it->message_id != target) continue;
      // Locks already granted to the request stay with its lock id.
      for (LockElement& e : it->elements)
        if (e.status == STATUS_PENDING) e.status = STATUS_CANCELLED;
      Request cancelled = it->request();
      ready_.push_back(
          Deferred{target, lock_response(cancelled, it->type, it->lock_id, it->elements, STATUS_CANCELLED)});
      // The entry goes after lock_response() has read its elements and message.
      waits_.erase(it);
      s = STATUS_SUCCESS;
      break;
    }
    put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, TYPE_NONE);
    out.push_back(make_final(r, &b, sizeof b));
  }

  // --- Audit ------------------------------------------------------------

  void audit(const Request& r, ResponseList& out) {
    auto body = st_body<AUDIT_REQUEST>(r);
    const TYPE type = body.type;
    CAPID cap_id = body.cap_id;
    STATUS s = STATUS_SUCCESS;
    // Negative numbers let the library choose the CAP, by the same rules as for enter and eject;
    // the answer then names the CAP chosen.
    Cap* cap = resolve_cap(cap_id, false, s);
    Body fixed(offsetof(AUDIT_RESPONSE_BODY, list));
    fixed.i32(offsetof(AUDIT_RESPONSE_BODY, type), type);
    if (cap != nullptr) cap_id = cap->id;
    fixed.bytes(offsetof(AUDIT_RESPONSE_BODY, cap_id), &cap_id, sizeof cap_id);
    std::vector<std::vector<uint8_t>> elements;
    if (cap == nullptr) {
      fixed.status(0, s, TYPE_CAP, &cap_id, sizeof cap_id);
      // Without a CAP the audit ends here with one final response and no elements, before any
      // volume is looked at.
      return st_emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
    }
    // Which cells the audit covers.
    std::vector<std::function<bool(const CELLID&)>> areas;
    const std::size_t n = st_count(body.count);
    // Subpanel elements are larger and change this value. All elements of a request have the same
    // type, so one size fits the whole list.
    std::size_t element_size = sizeof(IDENTIFIER_STATUS_ELEMENT);
    for (std::size_t i = 0; i < n; ++i) {
      STATUS e = STATUS_SUCCESS;
      switch (type) {
        case TYPE_ACS: {
          ACS id = body.identifier.acs_id[i];
          if (find_acs(id) == nullptr) e = STATUS_ACS_NOT_IN_LIBRARY;
          else if (find_acs(id)->state != STATE_ONLINE) e = STATUS_ACS_OFFLINE;
          else areas.push_back([id](const CELLID& c) { return c.panel_id.lsm_id.acs == id; });
          elements.push_back(st_id_element(&id, sizeof id, e, TYPE_ACS));
          break;
        }
        case TYPE_LSM: {
          LSMID id = body.identifier.lsm_id[i];
          e = lsm_usable(id);
          if (e == STATUS_SUCCESS)
            areas.push_back([id](const CELLID& c) { return key_of(c.panel_id.lsm_id) == key_of(id); });
          elements.push_back(st_id_element(&id, sizeof id, e, TYPE_LSM));
          break;
        }
        case TYPE_PANEL: {
          PANELID id = body.identifier.panel_id[i];
          e = lsm_usable(id.lsm_id);
          if (e == STATUS_SUCCESS && model_.panels.count(key_of(id)) == 0) e = STATUS_INVALID_PANEL;
          if (e == STATUS_SUCCESS) areas.push_back([id](const CELLID& c) { return key_of(c.panel_id) == key_of(id); });
          elements.push_back(st_id_element(&id, sizeof id, e, TYPE_PANEL));
          break;
        }
        case TYPE_SUBPANEL: {
          SUBPANELID id = body.identifier.subpanel_id[i];
          element_size = sizeof(SUBPANEL_STATUS_ELEMENT);
          e = lsm_usable(id.panel_id.lsm_id);
          auto p = model_.panels.find(key_of(id.panel_id));
          if (e == STATUS_SUCCESS && p == model_.panels.end()) e = STATUS_INVALID_PANEL;
          // `p` is read just while `e` is successful, which the test above allows solely for a
          // panel that was found. Rows and columns count from 0 and both ends are included: a
          // panel with 10 rows accepts rows 0 to 9.
          if (e == STATUS_SUCCESS && (id.begin_row < 0 || id.end_row >= p->second.rows || id.begin_row > id.end_row ||
                                      id.begin_col < 0 || id.end_col >= p->second.cols || id.begin_col > id.end_col))
            e = STATUS_INVALID_SUBPANEL;
          if (e == STATUS_SUCCESS)
            areas.push_back([id](const CELLID& c) {
              return key_of(c.panel_id) == key_of(id.panel_id) && c.row >= id.begin_row && c.row <= id.end_row &&
                     c.col >= id.begin_col && c.col <= id.end_col;
            });
          std::vector<uint8_t> el(sizeof(SUBPANEL_STATUS_ELEMENT));
          std::memcpy(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_id), &id, sizeof id);
          put_response_status(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status), e, TYPE_SUBPANEL, &id, sizeof id);
          elements.push_back(std::move(el));
          break;
        }
        // A storage server request needs no identifiers; the area covering all cells is added once
        // after the loop.
        case TYPE_STORAGE_SERVER: break;
        default: {
          out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
          return;
        }
      }
    }
    if (type == TYPE_STORAGE_SERVER) areas.push_back([](const CELLID&) { return true; });
    // The volumes found, reported in intermediate responses as the robot
    // goes through the cells.
    std::vector<std::vector<uint8_t>> found;
    // Each volume is listed once, even if the requested areas overlap, because the search stops at
    // the first match. The home cell is compared, so a volume that sits in a drive is found too.
    for (const auto& [label, v] : model_.volumes)
      for (const auto& in : areas)
        if (in(v.home)) {
          VOLID vol = volid_of(label);
          found.push_back(st_volume_element(vol, STATUS_VOLUME_FOUND));
          break;
        }
    // Goes through the volumes in steps of MAX_ID_COUNT. If none is found, no intermediate
    // response is sent and the final one follows directly.
    for (std::size_t i = 0; i < found.size(); i += MAX_ID_COUNT) {
      std::size_t k = std::min<std::size_t>(MAX_ID_COUNT, found.size() - i);
      Body b = st_cap_fixed(STATUS_SUCCESS, cap_id);
      b.resize(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * k);
      b.u16(offsetof(AUDIT_INT_RESPONSE_BODY, count), static_cast<uint32_t>(k));
      for (std::size_t j = 0; j < k; ++j) b.bytes(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * j, found[i + j].data(), sizeof(VOLUME_STATUS_ELEMENT));
      out.push_back(make_intermediate(r, b.data(), b.size()));
    }
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    // The final response reports on the audited components, not on the volumes.
    st_emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), element_size, elements, MAX_ID_COUNT);
  }

  // --- Queries ----------------------------------------------------------

  // Current requests by kind: audit, mount, dismount, enter, eject; only
  // those within `acs` (and `lsm`) when they are not negative.
  REQ_SUMMARY summary(ACS acs, LSM lsm) const {
    REQ_SUMMARY sum{};
    int counts[REQ_SUMMARY_ROWS][2] = {};
    auto add = [&](COMMAND c, const LSMID& where, int column) {
      // A negative ACS or LSM number switches its filter off, which is how the storage server
      // query counts everything.
      if (acs >= 0 && where.acs != acs) return;
      if (lsm >= 0 && where.lsm != lsm) return;
      int row = c == COMMAND_AUDIT ? 0
                : c == COMMAND_MOUNT || c == COMMAND_MOUNT_SCRATCH ? 1
                : c == COMMAND_DISMOUNT ? 2
                : c == COMMAND_ENTER ? 3
                : c == COMMAND_EJECT ? 4 : -1;
      if (row >= 0) ++counts[row][column];
    };
    for (const Timed& t : timed_) {
      Request r = t.request();
      // Commands without a location keep these numbers, which match none of the non-negative
      // filters; they also have no row in the table, so they are not counted in any case.
      LSMID where{-2, -2};
      switch (r.command()) {
        case COMMAND_AUDIT: where = st_body<AUDIT_REQUEST>(r).cap_id.lsm_id; break;
        case COMMAND_MOUNT: where = st_body<MOUNT_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
        case COMMAND_MOUNT_SCRATCH: where = st_body<MOUNT_SCRATCH_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
        case COMMAND_DISMOUNT: where = st_body<DISMOUNT_REQUEST>(r).drive_id.panel_id.lsm_id; break;
        case COMMAND_ENTER: where = st_body<ENTER_REQUEST>(r).cap_id.lsm_id; break;
        case COMMAND_EJECT: where = st_body<EJECT_REQUEST>(r).cap_id.lsm_id; break;
        default: break;
      }
      if (acs < 0 || where.acs == acs) add(r.command(), where, 0);
    }
    // Counts are kept as int and cut to 65535, so a large one does not wrap in the 16-bit field.
    for (int i = 0; i < REQ_SUMMARY_ROWS; ++i)
      for (int j = 0; j < 2; ++j) sum.requests[i][j] = static_cast<uint16_t>(std::min(counts[i][j], 0xFFFF));
    return sum;
  }

  int32_t free_in_acs(ACS acs) const {
    // A negative ACS number sums the free cells of the whole library.
    int32_t n = 0;
    for (const auto& [k, l] : model_.lsms)
      if (acs < 0 || l.id.acs == acs) n += model_.free_cells(l.id);
    return n;
  }

  STATUS pool_status(const Pool& p) const {
    // The high mark is tested first. With low 5 and high 20, a pool of 20 volumes reads as high,
    // one of 5 as low and one of 6 as normal. A low mark of 0 turns the low warning off, so an
    // empty pool does not raise it.
    uint32_t n = model_.pool_volume_count(p.id);
    if (n >= p.high_water_mark) return STATUS_POOL_HIGH_WATER;
    if (n <= p.low_water_mark && p.low_water_mark > 0) return STATUS_POOL_LOW_WATER;
    return STATUS_SUCCESS;
  }

  QU_DRIVE_STATUS drive_entry(const DRIVEID& id) const {
    QU_DRIVE_STATUS e{};
    e.drive_id = id;
    auto it = model_.drives.find(key_of(id));
    // An unknown drive still gives a full entry, so a query that names it gets an answer for each
    // identifier.
    if (it == model_.drives.end()) {
      e.drive_type = UNKNOWN_DRIVE_TYPE;
      e.state = STATE_OFFLINE;
      e.status = STATUS_DRIVE_NOT_IN_LIBRARY;
      return e;
    }
    const Drive& d = it->second;
    e.drive_type = d.type;
    e.state = d.state;
    // The status tells whether a volume is mounted. Locks do not show here, so an empty drive held
    // by a lock still reads as available.
    if (!d.volume.empty()) {
      e.vol_id = volid_of(d.volume);
      e.status = STATUS_DRIVE_IN_USE;
    } else {
      e.status = STATUS_DRIVE_AVAILABLE;
    }
    return e;
  }

  // Drives that can take a volume of `media` (any media for
  // ANY_MEDIA_TYPE) in `acs`, those of `lsm` first.
  std::vector<QU_DRIVE_STATUS> drives_for(MEDIA_TYPE media, const LSMID& near) const {
    // Two lists keep the drives of the volume's own LSM in front while each stays in key order.
    // Drives in another ACS are left out, as a mount there would be refused.
    std::vector<QU_DRIVE_STATUS> near_list, far_list;
    for (const auto& [k, d] : model_.drives) {
      if (d.id.panel_id.lsm_id.acs != near.acs) continue;
      if (media != ANY_MEDIA_TYPE && !model_.compatible(media, d.type)) continue;
      (key_of(d.id.panel_id.lsm_id) == key_of(near) ? near_list : far_list).push_back(drive_entry(d.id));
    }
    near_list.insert(near_list.end(), far_list.begin(), far_list.end());
    // Callers copy the result into the fixed drive list of their entry, so it is cut here; the
    // drives of other LSMs are dropped first because they stand last.
    if (near_list.size() > static_cast<std::size_t>(MAX_QU_DRIVES)) near_list.resize(MAX_QU_DRIVES);
    return near_list;
  }

  template <typename E>
  static std::vector<uint8_t> st_bytes(const E& e) {
    // Copies the struct byte for byte, so E must be a plain response struct without pointers.
    std::vector<uint8_t> v(sizeof e);
    std::memcpy(v.data(), &e, sizeof e);
    return v;
  }

  // The identifiers a query names (`n` of `named`), or every component of
  // `all` when it names none.
  template <typename Id, typename Components>
  static std::vector<Id> st_named_or_all(const Id* named, std::size_t n, const Components& all) {
    // Named identifiers are passed on unchecked, in the order given and with duplicates; the
    // caller reports unknown ones with a status of their own.
    std::vector<Id> list;
    if (n == 0)
      for (const auto& [k, c] : all) list.push_back(c.id);
    list.insert(list.end(), named, named + n);
    return list;
  }

  // The pools a query names, or every pool when it names none.
  std::vector<POOL> pools_named_or_all(const POOLID* named, std::size_t n) const {
    std::vector<POOL> list;
    if (n == 0)
      for (const auto& [id, p] : model_.pools) list.push_back(id);
    for (std::size_t i = 0; i < n; ++i) list.push_back(named[i].pool);
    return list;
  }

  // The state, free cells and request summary of an ACS or LSM status entry
  // E; `missing` and an offline state when the library has no component `c`.
  template <typename E, typename C, typename FreeCells, typename Summary>
  static void st_component_status(E& e, const C* c, STATUS missing, FreeCells freecells, Summary requests) {
    // The entry comes in zeroed, so a missing component shows no free cells and no requests. The
    // two callables run just when the component exists.
    if (c == nullptr) {
      e.state = STATE_OFFLINE;
      e.status = missing;
    } else {
      e.state = c->state;
      e.freecells = freecells();
      e.requests = requests();
      e.status = STATUS_SUCCESS;
    }
  }

  // A query answered by one record E behind the status and the type.
  template <typename E>
  static void st_single_final(const Request& r, ResponseList& out, TYPE type, const E& e) {
    Body b(offsetof(QUERY_RESPONSE_BODY, data) + sizeof e);
    b.status(0, STATUS_SUCCESS, TYPE_NONE);
    b.i32(offsetof(QUERY_RESPONSE_BODY, type), type);
    b.bytes(offsetof(QUERY_RESPONSE_BODY, data), &e, sizeof e);
    out.push_back(make_final(r, b.data(), b.size()));
  }

  void query(const Request& r, ResponseList& out) {
    auto body = st_body<QUERY_REQUEST>(r);
    const TYPE type = body.type;
    // This view of the selection fits the types that name components, volumes or requests. The
    // pool and scratch types read their own parts of the selection below and do not use `n`.
    const auto& ids = body.select_criteria.ids;
    const std::size_t n = st_count(ids.count);
    Body fixed(offsetof(QUERY_RESPONSE_BODY, data.list.entries));
    fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
    fixed.i32(offsetof(QUERY_RESPONSE_BODY, type), type);
    std::vector<std::vector<uint8_t>> entries;
    // Every case that leaves the switch by break must set this to a size above 0, even if it has
    // no entries, because the last line divides by it.
    std::size_t entry_size = 0;
    auto volume_status = [](const Volume& v) { return v.in_drive ? STATUS_VOLUME_IN_DRIVE : STATUS_VOLUME_HOME; };
    switch (type) {
      case TYPE_STORAGE_SERVER: {
        QU_SRV_STATUS e{};
        e.state = model_.server_state;
        e.freecells = free_in_acs(-1);
        e.requests = summary(-1, -1);
        return st_single_final(r, out, type, e);
      }
      case TYPE_MIXED_MEDIA_INFO: {
        QU_MEDIA_RESPONSE m{};
        // Counts are limited to the fixed arrays of the response; entries beyond them are left
        // out.
        m.media_count = static_cast<uint16_t>(std::min<std::size_t>(model_.media.size(), MAX_QU_MEDIA_TYPES));
        for (std::size_t i = 0; i < m.media_count; ++i) {
          const MediaType& t = model_.media[i];
          MEDIA_INFO& e = m.media_info[i];
          e.media_type = t.code;
          // A long name is cut to the field and still ends with a terminator.
          std::snprintf(e.media_type_name, sizeof e.media_type_name, "%s", t.name.c_str());
          e.clean_cart_cap = t.clean;
          e.max_cleaning_usage = t.max_cleaning_usage;
          std::size_t k = std::min<std::size_t>(t.drive_types.size(), MAX_COMPAT_DRIVE_TYPES);
          e.compat_count = static_cast<uint16_t>(k);
          std::copy_n(t.drive_types.begin(), k, e.compat_drive_types);
        }
        m.drive_type_count = static_cast<uint16_t>(std::min<std::size_t>(model_.drive_types.size(), MAX_QU_DRIVE_TYPES));
        for (std::size_t i = 0; i < m.drive_type_count; ++i) {
          const DriveType& t = model_.drive_types[i];
          DRIVE_TYPE_INFO& e = m.drive_type_info[i];
          e.drive_type = t.code;
          std::snprintf(e.drive_type_name, sizeof e.drive_type_name, "%s", t.name.c_str());
          std::size_t k = 0;
          // The model lists drive types for each media type. The reverse list is built by asking
          // for every media type in turn and stops filling when the array is full.
          for (const MediaType& mt : model_.media)
            if (k < MAX_COMPAT_MEDIA_TYPES && model_.compatible(mt.code, t.code)) e.compat_media_types[k++] = mt.code;
          e.compat_count = static_cast<uint16_t>(k);
        }
        return st_single_final(r, out, type, m);
      }
      case TYPE_ACS: {
        entry_size = sizeof(QU_ACS_STATUS);
        const std::vector<ACS> list = st_named_or_all(ids.identifier.acs_id, n, model_.acss);
        for (ACS id : list) {
          QU_ACS_STATUS e{};
          e.acs_id = id;
          st_component_status(
              e, find_acs(id), STATUS_ACS_NOT_IN_LIBRARY, [&] { return free_in_acs(id); },
              [&] { return summary(id, -1); });
          entries.push_back(st_bytes(e));
        }
        break;
      }
      case TYPE_LSM: {
        entry_size = sizeof(QU_LSM_STATUS);
        const std::vector<LSMID> list = st_named_or_all(ids.identifier.lsm_id, n, model_.lsms);
        for (const LSMID& id : list) {
          QU_LSM_STATUS e{};
          e.lsm_id = id;
          st_component_status(
              e, find_lsm(id), STATUS_LSM_NOT_IN_LIBRARY, [&] { return model_.free_cells(id); },
              [&] { return summary(id.acs, id.lsm); });
          entries.push_back(st_bytes(e));
        }
        break;
      }
      case TYPE_CAP: {
        entry_size = sizeof(QU_CAP_STATUS);
        const std::vector<CAPID> list = st_named_or_all(ids.identifier.cap_id, n, model_.caps);
        for (const CAPID& id : list) {
          QU_CAP_STATUS e{};
          e.cap_id = id;
          auto it = model_.caps.find(key_of(id));
          if (it == model_.caps.end()) {
            e.status = STATUS_CAP_NOT_IN_LIBRARY;
            e.cap_state = STATE_OFFLINE;
            e.cap_mode = CAP_MODE_MANUAL;
          } else {
            const Cap& c = it->second;
            // The status reflects the load of the CAP, not its state: an offline CAP without
            // cartridges reads as available, with the offline state beside it.
            e.status = c.waiting.empty() ? STATUS_CAP_AVAILABLE : STATUS_CARTRIDGES_IN_CAP;
            e.cap_priority = c.priority;
            e.cap_size = c.size;
            e.cap_state = c.state;
            e.cap_mode = c.mode;
          }
          entries.push_back(st_bytes(e));
        }
        break;
      }
      case TYPE_DRIVE: {
        entry_size = sizeof(QU_DRIVE_STATUS);
        for (const DRIVEID& id : st_named_or_all(ids.identifier.drive_id, n, model_.drives))
          entries.push_back(st_bytes(drive_entry(id)));
        break;
      }
      case TYPE_PORT: {
        entry_size = sizeof(QU_PORT_STATUS);
        const std::vector<PORTID> list = st_named_or_all(ids.identifier.port_id, n, model_.ports);
        for (const PORTID& id : list) {
          QU_PORT_STATUS e{};
          e.port_id = id;
          auto it = model_.ports.find(key_of(id));
          // An unknown port is shown as offline, with the status telling it apart from a port that
          // really is.
          e.state = it == model_.ports.end() ? STATE_OFFLINE : it->second.state;
          e.status = it == model_.ports.end() ? STATUS_PORT_NOT_IN_LIBRARY : STATUS_SUCCESS;
          entries.push_back(st_bytes(e));
        }
        break;
      }
      case TYPE_VOLUME:
      case TYPE_MOUNT:
      case TYPE_CLEAN: {
        std::vector<VOLID> list;
        // Without a list, a volume query covers all volumes and a clean query the cleaning
        // cartridges. A mount query needs named volumes and otherwise returns an empty list.
        if (n == 0 && type != TYPE_MOUNT)
          for (const auto& [label, v] : model_.volumes)
            if (type == TYPE_VOLUME || v.cleaning) list.push_back(volid_of(label));
        for (std::size_t i = 0; i < n; ++i) {
          VOLID vol = ids.identifier.volume_id[i];
          vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
          list.push_back(vol);
        }
        for (const VOLID& vol : list) {
          const std::string label = label_of(vol);
          // A malformed label is not looked up; it gets the invalid volume status, and a proper
          // but unknown one the not-in-library status.
          const Volume* v = valid_label(label) ? find_volume(label) : nullptr;
          const STATUS missing = valid_label(label) ? STATUS_VOLUME_NOT_IN_LIBRARY : STATUS_INVALID_VOLUME;
          if (type == TYPE_VOLUME) {
            entry_size = sizeof(QU_VOL_STATUS);
            QU_VOL_STATUS e{};
            e.vol_id = vol;
            e.media_type = v != nullptr ? v->media : UNKNOWN_MEDIA_TYPE;
            // The drive recorded in a volume is not cleared by a dismount, so it may be read just
            // while in_drive is set.
            if (v != nullptr && v->in_drive) {
              e.location_type = LOCATION_DRIVE;
              e.location.drive_id = v->drive;
            } else {
              // A volume that was not found also takes this branch and shows an all-zero cell; the
              // status tells the difference.
              e.location_type = LOCATION_CELL;
              if (v != nullptr) e.location.cell_id = v->home;
            }
            e.status = v != nullptr ? volume_status(*v) : missing;
            entries.push_back(st_bytes(e));
          } else if (type == TYPE_CLEAN) {
            entry_size = sizeof(QU_CLEAN_STATUS);
            QU_CLEAN_STATUS e{};
            e.vol_id = vol;
            e.media_type = v != nullptr ? v->media : UNKNOWN_MEDIA_TYPE;
            if (v != nullptr) e.home_location = v->home;
            e.max_use = v != nullptr ? v->max_use : 0;
            e.cur_use = v != nullptr ? v->cur_use : 0;
            // A volume that exists but is not a cleaning cartridge is reported with the attribute
            // error, though its media type and home cell are filled in.
            e.status = v == nullptr ? missing : !v->cleaning ? STATUS_INCORRECT_ATTRIBUTE : volume_status(*v);
            entries.push_back(st_bytes(e));
          } else {
            entry_size = sizeof(QU_MOUNT_STATUS);
            QU_MOUNT_STATUS e{};
            e.vol_id = vol;
            e.status = v != nullptr ? volume_status(*v) : missing;
            if (v != nullptr) {
              std::vector<QU_DRIVE_STATUS> drives = drives_for(v->media, v->home.panel_id.lsm_id);
              e.drive_count = static_cast<uint16_t>(drives.size());
              std::copy(drives.begin(), drives.end(), e.drive_list);
            }
            entries.push_back(st_bytes(e));
          }
        }
        // The size is set inside the loop above, so with an empty list it has to be chosen here;
        // the division at the end needs it.
        if (entry_size == 0)
          entry_size = type == TYPE_VOLUME ? sizeof(QU_VOL_STATUS)
                       : type == TYPE_CLEAN ? sizeof(QU_CLEAN_STATUS) : sizeof(QU_MOUNT_STATUS);
        break;
      }
      case TYPE_KOSAN_REQUEST: {
        entry_size = sizeof(QU_REQ_STATUS);
        std::vector<MESSAGE_ID> list;
        // Without a list, delayed requests come first and waiting lock requests after them.
        // Finished answers not yet collected are not listed.
        if (n == 0) {
          for (const Timed& t : timed_) list.push_back(t.message_id);
          for (const LockWait& w : waits_) list.push_back(w.message_id);
        }
        for (std::size_t i = 0; i < n; ++i) list.push_back(ids.identifier.message_id[i]);
        for (MESSAGE_ID id : list) {
          QU_REQ_STATUS e{};
          e.request = id;
          e.status = STATUS_MESSAGE_NOT_FOUND;
          for (const Timed& t : timed_)
            if (t.message_id == id) {
              e.command = t.request().command();
              e.status = STATUS_CURRENT;
            }
          for (const LockWait& w : waits_)
            if (w.message_id == id) {
              e.command = COMMAND_LOCK;
              e.status = STATUS_PENDING;
            }
          entries.push_back(st_bytes(e));
        }
        break;
      }
      case TYPE_POOL:
      case TYPE_SCRATCH: {
        const auto& pools = body.select_criteria.pools;
        const std::vector<POOL> list = pools_named_or_all(pools.pool_id, st_count(pools.count));
        entry_size = type == TYPE_POOL ? sizeof(QU_POOL_STATUS) : sizeof(QU_SCRATCH_STATUS);
        for (POOL id : list) {
          auto it = model_.pools.find(id);
          if (type == TYPE_POOL) {
            QU_POOL_STATUS e{};
            e.pool_id.pool = id;
            if (it == model_.pools.end()) {
              e.status = STATUS_POOL_NOT_FOUND;
            } else {
              e.volume_count = model_.pool_volume_count(id);
              e.low_water_mark = it->second.low_water_mark;
              e.high_water_mark = it->second.high_water_mark;
              e.pool_attributes = it->second.attributes;
              e.status = pool_status(it->second);
            }
            entries.push_back(st_bytes(e));
            continue;
          }
          // An unknown pool gives one entry with the error. A known pool without scratch volumes
          // gives no entry at all.
          if (it == model_.pools.end()) {
            QU_SCRATCH_STATUS e{};
            e.pool_id.pool = id;
            e.media_type = UNKNOWN_MEDIA_TYPE;
            e.status = STATUS_POOL_NOT_FOUND;
            entries.push_back(st_bytes(e));
            continue;
          }
          for (const auto& [label, v] : model_.volumes) {
            if (!v.scratch || v.pool != id) continue;
            QU_SCRATCH_STATUS e{};
            e.vol_id = volid_of(label);
            e.media_type = v.media;
            e.home_location = v.home;
            e.pool_id.pool = id;
            e.status = volume_status(v);
            entries.push_back(st_bytes(e));
          }
        }
        break;
      }
      case TYPE_MOUNT_SCRATCH: {
        const auto& sel = body.select_criteria.mount_scratch;
        const MEDIA_TYPE media = sel.media_type;
        const std::vector<POOL> list = pools_named_or_all(sel.pool_id, st_count(sel.count));
        entry_size = sizeof(QU_MSC_STATUS);
        for (POOL id : list) {
          QU_MSC_STATUS e{};
          e.pool_id.pool = id;
          auto it = model_.pools.find(id);
          if (it == model_.pools.end()) {
            e.status = STATUS_POOL_NOT_FOUND;
          } else if (media != ANY_MEDIA_TYPE && model_.find_media(media) == nullptr) {
            e.status = STATUS_INVALID_MEDIA_TYPE;
          } else {
            e.status = pool_status(it->second);
            // Drives for which the pool holds a scratch volume they can take.
            std::set<uint32_t> seen;
            std::size_t count = 0;
            for (const auto& [label, v] : model_.volumes) {
              if (!v.scratch || v.pool != id || v.in_drive) continue;
              if (media != ANY_MEDIA_TYPE && v.media != media) continue;
              for (const QU_DRIVE_STATUS& d : drives_for(v.media, v.home.panel_id.lsm_id))
                if (count < static_cast<std::size_t>(MAX_QU_DRIVES) && seen.insert(key_of(d.drive_id)).second)
                  e.drive_list[count++] = d;
            }
            e.drive_count = static_cast<uint16_t>(count);
          }
          entries.push_back(st_bytes(e));
        }
        break;
      }
      default: out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type)); return;
    }
    // As many entries as fit into the byte limit go into one response. With 1000 bytes available
    // and 48-byte entries that would be 20, the rest of 40 bytes staying unused.
    st_emit_list(r, out, fixed, offsetof(QUERY_RESPONSE_BODY, data.list.count), entry_size, entries, QU_MAX_ENTRY_BYTES / entry_size);
  }

  // --- The status server's view and changes ----------------------------

 public:
  LibraryView view() const override {
    // The generation is given relative to the start, so it reads 0 until the first change is
    // saved. Pending requests are the delayed and the waiting ones.
    return LibraryView{name(), true, model_, store_.generation() - first_generation_, timed_.size() + waits_.size()};
  }

  ControlResult put_in_cap(const CAPID& id, std::string_view label) override {
    // The id is looked up as it is; negative numbers do not pick a CAP here.
    auto cap = model_.caps.find(key_of(id));
    if (cap == model_.caps.end()) return {ControlResult::not_found, "no such CAP"};
    std::string name(label);
    if (!valid_label(name)) return {ControlResult::invalid, "not a valid volume label"};
    if (model_.volumes.count(name) != 0) return {ControlResult::conflict, "the volume is in the library"};
    // A cartridge can wait in one place at a time, so the label is searched in all CAPs and not
    // just in this one.
    for (const auto& [k, c] : model_.caps)
      for (const WaitingVolume& w : c.waiting)
        if (w.label == name) return {ControlResult::conflict, "the cartridge already waits in a CAP"};
    if (cap->second.waiting.size() >= cap->second.size) return {ControlResult::conflict, "the CAP is full"};
    Snapshot before = snapshot();
    // The label says nothing about the media, so the cartridge gets the same default type as a
    // virtual enter.
    cap->second.waiting.push_back(WaitingVolume{name, default_media()});
    // After a failed save the model has been replaced by the snapshot, and `cap` must not be used
    // any more.
    if (!commit(before)) return {ControlResult::failed, "the state file could not be saved"};
    return {};
  }

  ControlResult reset() override {
    // Delayed and waiting requests refer to the present library, so a reset is refused until they
    // are finished or cancelled.
    if (!timed_.empty() || !waits_.empty())
      return {ControlResult::conflict, std::to_string(timed_.size() + waits_.size()) + " requests are pending"};
    // The inventory is read into a separate model first; if that fails, the running library is
    // untouched. The file is read again here, so edits made since the start take effect, even if
    // the start itself used a saved state.
    Model fresh;
    std::string error;
    bool read = config_.inventory_path.empty() ? parse_inventory(builtin_inventory(), fresh, error)
                                               : load_inventory_file(config_.inventory_path, fresh, error);
    if (!read) return {ControlResult::failed, error};
    Snapshot before = snapshot();
    // Replaces everything the model holds, locks and server state included. Committing it also
    // overwrites the state file, if there is one.
    model_ = std::move(fresh);
    if (!commit(before)) return {ControlResult::failed, "the state file could not be saved"};
    return {};
  }

 private:
  LibraryConfig config_;
  Model model_;
  Store store_;
  int64_t first_generation_ = 0;
  std::string saved_;  // the state as the state file holds it
  // In order of arrival, not of due time; next_deadline() and poll_deferred() search for the
  // earliest.
  std::vector<Timed> timed_;
  // In order of arrival, which decides who gets a released resource first.
  std::deque<LockWait> waits_;
  // Finished answers to requests other than the one being handled. They are collected by the next
  // poll, and commit() relies on new ones being added at the end.
  std::vector<Deferred> ready_;
};

}  // namespace

bool parse_library_delay(std::string_view text, LibraryConfig& config, std::string& error) {
  std::size_t eq = text.find('=');
  COMMAND command{};
  if (eq == std::string_view::npos || !command_from_name(text.substr(0, eq), command)) {
    error = "--delay takes COMMAND=SECONDS with a command such as MOUNT or DISMOUNT";
    return false;
  }
  // strtod needs a terminated string, which a string_view does not promise.
  std::string number(text.substr(eq + 1));
  char* end = nullptr;
  double seconds = std::strtod(number.c_str(), &end);
  // The whole text must be a number: strtod stops at the first character it cannot use, so
  // anything left over is an error. Infinity and NaN are parsed by strtod and are refused
  // separately.
  if (number.empty() || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
    error = "--delay: the duration must be a number of seconds from 0 to 86400";
    return false;
  }
  // Rounded to the nearest millisecond: MOUNT=1.5 gives 1500 ms, and 0.0004 gives 0, which
  // answer() treats as no delay.
  config.delays.push_back(
      LibraryConfig::Delay{command, std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)))});
  return true;
}

bool parse_library_failure(std::string_view text, LibraryConfig& config, std::string& error) {
  std::size_t eq = text.find('=');
  COMMAND command{};
  if (eq == std::string_view::npos || !command_from_name(text.substr(0, eq), command)) {
    error = "--fail takes COMMAND=STATUS_NAME[:COUNT] with a command such as MOUNT";
    return false;
  }
  std::string_view rest = text.substr(eq + 1);
  std::size_t colon = rest.find(':');
  STATUS status{};
  // Without a colon `colon` is npos, and substr(0, npos) yields the whole rest, so both forms of
  // the option pass through here.
  if (!status_from_name(rest.substr(0, colon), status)) {
    error = "--fail: unknown status \"" + std::string(rest.substr(0, colon)) + "\"";
    return false;
  }
  // Stays 0 when the option has no count. An explicit count must be at least 1, so 0 cannot be
  // typed and keeps its separate meaning.
  int count = 0;
  if (colon != std::string_view::npos) {
    std::string_view c = rest.substr(colon + 1);
    // The end pointer must reach the end of the text, so a count such as 3x is refused; a number
    // too large for an int is reported through the error code.
    auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), count);
    if (ec != std::errc() || p != c.data() + c.size() || count < 1) {
      error = "--fail: the count must be a positive number";
      return false;
    }
  }
  config.failures.push_back(LibraryConfig::Failure{command, status, count});
  return true;
}

std::unique_ptr<Profile> make_library_profile(const LibraryConfig& config, std::string& error) {
  auto profile = std::make_unique<LibraryProfile>(config);
  // The profile is handed out just after its library has been loaded; on failure the caller gets
  // null and the reason in `error`.
  if (!profile->start(error)) return nullptr;
  return profile;
}

}  // namespace ssisim
