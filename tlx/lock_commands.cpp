// tlx lock and unlock, of drives and of volumes.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "commands.h"
#include "exchange.h"
#include "exit_status.h"
#include "id_list.h"
#include "ids.h"
#include "text_table.h"

namespace {

// st_kind offers `wait` and `user` only for lock and `clear` only for unlock, so the others keep
// these defaults. A `lock_id` of 0 asks for a new lock when locking and counts as not given when
// unlocking.
struct LockArgs {
  std::vector<std::string> ids;
  int lock_id = 0;
  bool wait = false;
  bool clear = false;
  std::string user;
};

// One element of a lock, unlock or clear-lock record.
struct Element {
  // The text form serves the table, the failure messages and the matching against the request.
  std::string id;
  // An object for a drive but a plain JSON string for a volume, which is why st_report wraps only
  // the latter.
  Json id_json;
  STATUS status;
};

// The user id a lock is held for: --user, else the login name.
std::string st_user(const LockArgs& a) {
  if (!a.user.empty()) return a.user;
  // getpwuid gives null for a uid with no passwd entry, and "tlx" then stands in. Its result lives
  // in storage that a later call may overwrite, so the name is copied into the returned string.
  const struct passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "tlx";
}

// Gathers the elements of a record whose count is at `count_at` and whose
// entries of type E start at `entries_at`.
template <typename E>
Accept st_elements(std::vector<Element>& out, size_t count_at, size_t entries_at, LOCKID* granted) {
  // The closure keeps a reference to `out` and the `granted` pointer, so both must outlive the
  // exchange that uses it. It appends to `out`, which lets several batches gather in one vector.
  // An empty string means the record was taken; other text says why it was not.
  return [&out, count_at, entries_at, granted](ACS_RESPONSE_TYPE, const Record& record) -> std::string {
    unsigned count = load_be16(record.bytes + count_at);
    // The count comes from the record itself, so it is checked before it drives the reads below.
    if (count > static_cast<unsigned>(MAX_ID_COUNT))
      return "a list of " + std::to_string(count) + " elements, more than a response holds";
    // The offset is taken from the drive response for volume locks too, so this relies on lock_id
    // having the same place in both records. Unlocking passes null, as it has no lock id to read.
    if (granted != nullptr)
      *granted = static_cast<LOCKID>(load_be16(record.bytes + offsetof(LOCK_DRV_RESPONSE, lock_id)));
    for (unsigned i = 0; i < count; ++i) {
      E e;
      // Copied into a local because an entry inside the byte record need not be aligned for E.
      std::memcpy(&e, record.bytes + entries_at + i * sizeof(E), sizeof(E));
      if constexpr (std::is_same_v<E, LO_DRV_STATUS>)
        out.push_back({text_of(e.drive_id), json_of(e.drive_id), e.status});
      else
        out.push_back({text_of(e.vol_id), label_json(e.vol_id), e.status});
    }
    return "";
  };
}

int st_report(const Context& ctx, const char* what, bool drives, const std::vector<Element>& elements,
              std::optional<LOCKID> lock_id) {
  Json list = Json::array();
  TextTable table({drives ? "DRIVE" : "VOLUME", "STATUS"});
  std::vector<std::string> failed;
  for (const Element& e : elements) {
    // A drive's object already has its id members and only gains "status"; a volume's label is
    // first put in an object, as {"volume": "VOL001"}.
    Json j = drives ? e.id_json : Json{{"volume", e.id_json}};
    j["status"] = acs_status(e.status);
    list.push_back(j);
    table.add({e.id, acs_status(e.status)});
    if (e.status != STATUS_SUCCESS) failed.push_back(std::string(what) + ": " + e.id + ": " + acs_status(e.status));
  }
  // A lock that holds nothing is no result: its id is null.
  bool is_lock = lock_id.has_value();
  // One successful element is enough to keep the lock id. With two drives asked for and one
  // refused, the id is still printed and the report is partial.
  bool held =
      std::any_of(elements.begin(), elements.end(), [](const Element& e) { return e.status == STATUS_SUCCESS; });
  // `is_lock` has to be taken before this reset; afterwards a lock that got nothing would look
  // like an unlock and lose its "lock_id": null member.
  if (!held) lock_id.reset();
  Json doc;
  if (is_lock) doc["lock_id"] = lock_id ? Json(*lock_id) : Json(nullptr);
  doc[drives ? "drives" : "volumes"] = list;
  std::string text = lock_id ? "lock id " + std::to_string(*lock_id) + "\n" : "";
  text += table.str();
  if (!failed.empty()) return ctx.output().partial(doc, text, failed);
  return ctx.output().success(doc, text);
}

// Each drive or volume of the command line needs an element of the
// response (an unlock without a list releases whatever the lock holds).
std::string st_unanswered(const std::vector<DRIVEID>& drives, const std::vector<VOLID>& volumes,
                          const std::vector<Element>& elements) {
  // One of the two id lists is empty, since a command deals with drives or with volumes. The
  // comparison is on text forms, so "vol001" on the command line is looked for as "VOL001".
  std::vector<std::string> asked, answered;
  for (const DRIVEID& d : drives) asked.push_back(text_of(d));
  for (const VOLID& v : volumes) asked.push_back(text_of(v));
  for (const Element& e : elements) answered.push_back(e.id);
  return unanswered(asked, answered);
}

// Parses the drive or volume list of a lock command. A lock is one request
// (at most MAX_ID_COUNT); an unlock frees each id by itself and takes any
// number, in batches.
bool st_parse(const Context& ctx, const LockArgs& a, bool drives, std::vector<DRIVEID>& drive_ids,
              std::vector<VOLID>& vol_ids, int& status, size_t limit = static_cast<size_t>(MAX_ID_COUNT)) {
  // Only the vector of the requested kind is passed to parse_id_list; the other stays empty, as
  // st_unanswered expects. On false, `status` is what the command returns.
  IdListWording wording;
  wording.too_many = "at most " + std::to_string(MAX_ID_COUNT) + " at a time";
  if (!drives) {
    wording.not_an_id = volume_label_problem;
    return parse_id_list<VOLID>(ctx, a.ids, parse_volume, wording, vol_ids, status, limit);
  }
  wording.not_an_id = [](const std::string& t) { return "drive \"" + t + "\" is not a drive id (A,L,P,D)"; };
  return parse_id_list<DRIVEID>(ctx, a.ids, parse_drive, wording, drive_ids, status, limit);
}

int st_lock(Context& ctx, const LockArgs& a, bool drives) {
  std::vector<DRIVEID> d;
  std::vector<VOLID> v;
  int status = EXIT_OK;
  if (!st_parse(ctx, a, drives, d, v, status)) return status;
  std::string user = st_user(a);
  // Must come before the copy below, which trusts this length. A name of exactly USERID_SIZE
  // characters is accepted, and shorter ones are padded by the zeroed struct.
  if (user.size() > USERID_SIZE)
    return ctx.output().usage("--user is longer than " + std::to_string(USERID_SIZE) + " characters");
  USERID uid{};
  std::memcpy(uid.user_label, user.data(), user.size());
  std::vector<Element> elements;
  LOCKID granted = 0;
  LOCKID lock_id = static_cast<LOCKID>(a.lock_id);
  int wait = a.wait ? 1 : 0;
  // The two branches differ only in the call made and the record layout read. The lambdas use
  // `uid`, `d` and `v` by reference, and these locals live until after the exchange has returned.
  Outcome o = drives ? exchange(
                           ctx, "lock",
                           [&](SEQ_NO id) {
                             return acs_lock_drive(id, lock_id, &uid, d.data(), wait, static_cast<uint16_t>(d.size()));
                           },
                           st_elements<LO_DRV_STATUS>(elements, offsetof(LOCK_DRV_RESPONSE, count),
                                                      offsetof(LOCK_DRV_RESPONSE, drv_status), &granted))
                     : exchange(
                           ctx, "lock",
                           [&](SEQ_NO id) {
                             return acs_lock_volume(id, lock_id, &uid, v.data(), wait, static_cast<uint16_t>(v.size()));
                           },
                           st_elements<LO_VOL_STATUS>(elements, offsetof(LOCK_VOL_RESPONSE, count),
                                                      offsetof(LOCK_VOL_RESPONSE, vol_status), &granted));
  if (!o.ok()) return report_failure(ctx, "lock", o);
  // A successful exchange can still leave out an id that was asked for. This is checked before
  // reporting, so that such an id is not silently absent from the table.
  if (std::string missing = st_unanswered(d, v, elements); !missing.empty())
    return ctx.output().no_answer("lock", "the response does not fit the request: " + missing);
  return st_report(ctx, "lock", drives, elements, granted);
}

// Frees drives or volumes either under a given lock id or, with --clear, whatever lock holds them.
// The list goes out in batches, the answers gather in `elements`, and one report covers them all.
int st_unlock(Context& ctx, const LockArgs& a, bool drives) {
  std::vector<DRIVEID> d;
  std::vector<VOLID> v;
  int status = EXIT_OK;
  // SIZE_MAX lifts the limit on the list, because the loop below splits it into requests of at
  // most MAX_ID_COUNT.
  if (!st_parse(ctx, a, drives, d, v, status, SIZE_MAX)) return status;
  // An unlock without a list still has its lock id to say what to free; a clear has nothing but
  // the list.
  if (a.clear && a.ids.empty()) return ctx.output().usage("--clear needs the drives or volumes to free");
  // 0 is the default of the option, so an explicit --lock-id 0 is treated as not given.
  if (!a.clear && a.lock_id == 0)
    return ctx.output().usage("unlock needs --lock-id (or --clear to free whatever holds)");
  std::vector<Element> elements;
  LOCKID lock_id = static_cast<LOCKID>(a.lock_id);
  // Unlock and clear-lock records have the same layout.
  static_assert(offsetof(UNLOCK_DRV_RESPONSE, count) == offsetof(CLEAR_LOCK_DRV_RESPONSE, count) &&
                offsetof(UNLOCK_DRV_RESPONSE, drv_status) == offsetof(CLEAR_LOCK_DRV_RESPONSE, drv_status) &&
                offsetof(UNLOCK_VOL_RESPONSE, count) == offsetof(CLEAR_LOCK_VOL_RESPONSE, count) &&
                offsetof(UNLOCK_VOL_RESPONSE, vol_status) == offsetof(CLEAR_LOCK_VOL_RESPONSE, vol_status));
  // Each batch: the drives or volumes from `at`, `n` of them (an empty list:
  // whatever the lock holds).
  size_t at = 0;
  // `at` and `n` are captured by reference, so changing them in the loop makes the same `submit`
  // send the next batch.
  uint16_t n = 0;
  Submit submit = drives ? Submit([&](SEQ_NO id) {
    // A null pointer with a count of 0 stands for the empty list.
    const DRIVEID* first = d.empty() ? nullptr : d.data() + at;
    return a.clear ? acs_clear_lock_drive(id, first, n) : acs_unlock_drive(id, lock_id, first, n);
  })
                         : Submit([&](SEQ_NO id) {
                             const VOLID* first = v.empty() ? nullptr : v.data() + at;
                             return a.clear ? acs_clear_lock_volume(id, first, n)
                                            : acs_unlock_volume(id, lock_id, first, n);
                           });
  Accept accept = drives ? st_elements<LO_DRV_STATUS>(elements, offsetof(UNLOCK_DRV_RESPONSE, count),
                                                      offsetof(UNLOCK_DRV_RESPONSE, drv_status), nullptr)
                         : st_elements<LO_VOL_STATUS>(elements, offsetof(UNLOCK_VOL_RESPONSE, count),
                                                      offsetof(UNLOCK_VOL_RESPONSE, vol_status), nullptr);
  size_t total = drives ? d.size() : v.size();
  Outcome o;
  // The body runs at least once, so an unlock without ids still sends its one request, with n = 0,
  // and then stops because 0 < 0 is false.
  do {
    // Takes a full batch or what remains. If MAX_ID_COUNT were 40, 100 ids would go out as 40, 40
    // and 20.
    n = static_cast<uint16_t>(total - at < static_cast<size_t>(MAX_ID_COUNT) ? total - at : MAX_ID_COUNT);
    o = exchange(ctx, "unlock", submit, accept);
    // Advanced only after the exchange, since `submit` reads `at` while sending. A failed batch
    // ends the loop and the later ones are not sent.
    at += n;
  } while (o.ok() && at < total);
  if (!o.ok()) return report_failure(ctx, "unlock", o);
  if (std::string missing = st_unanswered(d, v, elements); !missing.empty())
    return ctx.output().no_answer("unlock", "the response does not fit the request: " + missing);
  // With no lock id, st_report leaves the "lock_id" member out altogether.
  return st_report(ctx, "unlock", drives, elements, std::nullopt);
}

void st_kind(CLI::App* parent, Context& ctx, const char* kind, bool drives, bool lock) {
  // The options write into this object when the command line is parsed, after st_kind has
  // returned. The copy of the pointer held by the handler keeps it alive until then.
  auto a = std::make_shared<LockArgs>();
  std::string what = lock ? "Lock " : "Unlock ";
  CLI::App* sub =
      add_command(*parent, ctx, {kind, what + kind + "s", Needs::gateway, OPERATION_TIMEOUT_SECONDS},
                  [&ctx, a, drives, lock] { return lock ? st_lock(ctx, *a, drives) : st_unlock(ctx, *a, drives); });
  auto* ids = sub->add_option(drives ? "ID" : "VOL", a->ids, drives ? "Drive ids A,L,P,D" : "Volume labels");
  // Unlock may go without ids, which st_unlock takes as everything the given lock holds.
  if (lock) ids->required();
  sub->add_option("--lock-id", a->lock_id, lock ? "Add to this lock (default: a new lock)" : "The lock to release")
      ->check(CLI::Range(0, 32767))
      ->option_text("ID");
  if (lock) {
    sub->add_flag("--wait", a->wait, "Wait for a resource that another lock holds");
    sub->add_option("--user", a->user, "The user id the lock is held for (default: the login name)")
        ->option_text("NAME");
  } else {
    sub->add_flag("--clear", a->clear, "Free the listed resources whatever lock holds them");
  }
}

}  // namespace

void add_lock_commands(CLI::App& app, Context& ctx) {
  for (bool lock : {true, false}) {
    CLI::App* group =
        app.add_subcommand(lock ? "lock" : "unlock", lock ? "Lock drives or volumes" : "Unlock drives or volumes");
    // Exactly one of "drive" and "volume" must follow, so the group does nothing by itself.
    group->require_subcommand(1);
    st_kind(group, ctx, "drive", true, lock);
    st_kind(group, ctx, "volume", false, lock);
  }
}
