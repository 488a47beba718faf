// The driver's tests: one per request of the client API, each with fixed
// arguments, reading the request's responses to the end.
//
// Every test has the same shape: set `self` and `s`, build the arguments,
// submit the request (a failed submission ends the program with its status),
// then read responses until the final one. The acknowledgement goes to
// show_ack_res; every other response gets its header shown and, when it
// carries a record and its status is a success, the record is shown (display
// mode) or compared with the prepared server's answers (check mode).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>

#include "apiprobe.h"
#include "values.h"

namespace apiprobe {

namespace {

// How a test reads its responses.
struct st_shape {
  // Tests that can send a forced request add 1 to this default: a forced dismount expects 132 + 1
  // = 133, an unforced one 132.
  int mopts = 132;            // expected acknowledgement: message options,
  int eopts = 0;              // extended options
  int lock_id = 0;            // and lock id
  bool own_ack_line = false;  // the test prints the acknowledgement line itself
  // Name in the final-status failure line ("\t%s: FINAL RESPONSE <name>
  // failure.\n", then the status line); null for the one-line form
  // "\t%s: FINAL RESPONSE status = %s.\n".
  const char* status_label = nullptr;
  // Takes effect together with check_mode only; in display mode a failed record is skipped
  // whatever this says. c_vary_acs is the test that sets it.
  bool body_after_failure = false;  // check mode compares the record even after a failed status
  bool audit = false;               // intermediate responses are audit results
  bool volume = false;              // intermediate responses are volume query results
  // Lets the response loop stop without a final response when the read itself returns that status.
  // Leaving it false sends the same status down the ordinary header path.
  bool media = false;               // STATUS_INVALID_TYPE: the server does not know the request
};

// A record copied out of the response buffer.
template <typename R>
R st_record() {
  // The copy below takes sizeof(R) bytes from rbuf whatever the response held, so a record type
  // larger than the buffer has to be refused at compile time.
  static_assert(sizeof(R) <= ACS_RESPONSE_BUFFER_SIZE);
  R r;
  // Copying instead of casting rbuf to R avoids alignment and aliasing trouble, since rbuf is a
  // plain byte array. The record also stays as it was if rbuf is filled again.
  std::memcpy(&r, rbuf, sizeof r);
  return r;
}

// Number of list entries to walk: the record's count, bounded by its room.
int st_bounded(int count, int capacity) { return std::clamp(count, 0, capacity); }

// Ends the program when the request could not be submitted. `newline`
// selects the form with a newline in front of the tab.
void st_submitted(const char* request, bool newline) {
  // The result comes in through the shared `status`, so the caller must store the API call's
  // result there and make no other API call before this check.
  if (status == STATUS_SUCCESS) return;
  if (newline)
    printf("\n\t%s: %s() failed %s\n", self, request, acs_status(status));
  else
    printf("\t%s: %s() failed %s\n", self, request, acs_status(status));
  // This call does not return, so code after st_submitted can rely on a request having been taken.
  exit_flushed(status);
}

// The response loop of every test. `body` handles a record whose status
// is a success.
template <typename Body>
void st_responses(const st_shape& shape, Body body) {
  // A `continue` in a do-while jumps to the condition, not to the top of the body. After an
  // acknowledgement or an intermediate response the type is not RT_FINAL and another response is
  // read; after a failed final record the same `continue` ends the loop.
  do {
    // Every pass overwrites the shared seq_nmbr, req_id, type and rbuf, which the show helpers and
    // c_cancel read later. The sequence number of the request itself stays in `s`.
    status = acs_response(-1, &seq_nmbr, &req_id, &type, rbuf);
    // The loop's condition looks at `type` alone, and a failed read leaves that as it was. With
    // the connection gone after an acknowledgement, going on could mean reading again without end,
    // so the process stops here.
    if (status == STATUS_IPC_FAILURE) exit_flushed(status);
    if (shape.media && status == STATUS_INVALID_TYPE) {
      // The notice appears for packet versions above 3, so for version 4 but not for 3 or 2. In
      // both cases the test returns normally and the driver can go on with its next step.
      if (p_version > 3) printf("\n\t\tacs_response: status = STATUS_INVALID_TYPE\n");
      return;
    }
    // An acknowledgement is always delivered with STATUS_SUCCESS. A failed
    // read leaves `type` as the previous response set it, so a failure
    // behind an acknowledgement is reported like a failed final response
    // instead of being taken for a second acknowledgement.
    if (type == RT_ACKNOWLEDGE && status == STATUS_SUCCESS) {
      if (shape.own_ack_line) printf("\n\t%s: ACKNOWLEDGE RESPONSE received.\n", self);
      // The acknowledgement is checked against the values in the test's shape, which therefore
      // have to agree with the options and lock id the test passed when it submitted the request.
      show_ack_res(s, shape.mopts, shape.eopts, shape.lock_id);
      continue;
    }
    // An audit's intermediate responses are dealt with completely here and do not reach `body`.
    // They are not laid out as the final record type R, so copying one out as an R would misread
    // it.
    if (type == RT_INTERMEDIATE && shape.audit) {
      show_audit_int_res(s);
      continue;
    }
    // Unlike an audit result, a volume query's intermediate response only gets a different header
    // and then goes on to `body`, because it carries the same record type as the final one. The
    // entry index starts again at 0 for each such record.
    if (type == RT_INTERMEDIATE && shape.volume)
      show_int_resp_hdr(s);
    else
      show_final_resp_hdr(s);
    // Without a record rbuf holds nothing for this response that could be read as a status or an
    // R, so the test ends before either is looked at.
    if (no_variable_part()) return;
    // A record starts with its own status in four big-endian bytes, apart from the delivery result
    // in `status`. Bytes 00 00 00 05 load as 5, whatever the host's byte order. Reading them here
    // works for every record type, before the type R comes into play.
    const auto own = static_cast<STATUS>(load_be32(rbuf));
    if (own != STATUS_SUCCESS) {
      if (shape.status_label != nullptr) {
        printf("\t%s: FINAL RESPONSE %s failure.\n", self, shape.status_label);
        printf("\t%s: status is %s \n", self, acs_status(own));
      } else {
        printf("\t%s: FINAL RESPONSE status = %s.\n", self, acs_status(own));
      }
      // A failed record normally goes to the loop condition without its body. With both flags set
      // it falls through, so the lists of a failed c_vary_acs response are still compared, after
      // the failure line has been printed.
      if (!(shape.body_after_failure && check_mode)) continue;
    }
    body();
  } while (type != RT_FINAL);
}

// The record type a response body takes.
template <typename F>
struct st_body_arg;
// Matches the call operator of a lambda that is not mutable, returns void and takes one parameter
// by const reference, and yields that parameter's type: a body taking const QUERY_SRV_RESPONSE&
// gives QUERY_SRV_RESPONSE. The primary template is only declared, so a body of another form, such
// as one taking its record by value, fails to compile.
template <typename C, typename A>
struct st_body_arg<void (C::*)(const A&) const> {
  using type = A;
};

// After a request was submitted: ends the program when its submission
// failed, else reads its responses, handing each successful record, copied
// out as an R, to `body`.
template <typename Body>
void st_request(const char* request, bool newline, const st_shape& shape, Body body) {
  using R = typename st_body_arg<decltype(&Body::operator())>::type;
  // The check has to come before the loop: a request that was not taken has no responses to read.
  st_submitted(request, newline);
  // The record is a temporary that lives for this one call, so a body must not keep a reference or
  // pointer into it. The wrapper gives st_responses a body without parameters, so the loop itself
  // needs no knowledge of R.
  st_responses(shape, [&] { body(st_record<R>()); });
}

// One entry of an identifier list: compared with `expected` (and its status
// with `want`) in check mode, shown otherwise.
void st_id_entry(int i, STATUS st, STATUS want, DRIVEID got, DRIVEID expected) {
  // The overloads of st_id_entry let st_id_list and the query tests handle any identifier by its
  // type. Passing the address of `st` makes the helpers include the status, which they would leave
  // out for a null pointer.
  if (check_mode)
    chk_drv_info(i, &st, want, got, expected);
  else
    show_drv_info(i, &st, got);
}

void st_id_entry(int i, STATUS st, STATUS want, LSMID got, LSMID expected) {
  if (check_mode)
    chk_lsm_id(i, &st, want, got, expected);
  else
    show_lsm_id(i, &st, got);
}

void st_id_entry(int i, STATUS st, STATUS want, PANELID got, PANELID expected) {
  if (check_mode)
    chk_panel_info(i, &st, want, got, expected);
  else
    show_panel_info(i, &st, got);
}

// chk_cap_info takes a pair of numbers where the other checks take one index. For a list entry
// both are the index; tests that check a whole record pass the received and the expected count
// instead.
void st_id_entry(int i, STATUS st, STATUS want, CAPID got, CAPID expected) {
  if (check_mode)
    chk_cap_info(i, i, &st, want, got, expected);
  else
    show_cap_info(i, &st, got);
}

void st_id_entry(int i, STATUS st, STATUS want, const VOLID& got, const VOLID& expected) {
  if (check_mode)
    chk_vol_info(i, &st, want, got, expected);
  else
    show_vol_info(i, &st, got);
}

// chk_pool_info orders its arguments differently from its siblings: the received pool stands
// before the status pointer, and the expected pool before the expected status.
void st_id_entry(int i, STATUS st, STATUS want, POOLID got, POOLID expected) {
  if (check_mode)
    chk_pool_info(i, got, &st, expected, want);
  else
    show_pool_info(i, &st, got);
}

// The parallel status and identifier lists of a response, walked for the
// record's count bounded by their room. `expected` is the identifier every
// entry should carry, or a function of the entry's index giving it.
template <typename St, typename Id, std::size_t N, typename Expected>
void st_id_list(int count, const St (&statuses)[N], const Id (&ids)[N], STATUS want, const Expected& expected) {
  // N is deduced from both arrays, so a status list and an identifier list of different lengths do
  // not compile, and one bound serves for both. A count of 0 or below walks nothing, and one above
  // N stops at N.
  const int n = st_bounded(count, static_cast<int>(N));
  for (int i = 0; i < n; ++i) {
    // The choice is made at compile time because the branch not taken would not compile: a plain
    // identifier cannot be called. c_audit_lsm passes one LSMID for every entry, while
    // c_define_pool passes a function that gives pools[i] for entries 0 and 1 and an empty POOLID
    // after them.
    if constexpr (std::is_invocable_v<const Expected&, int>)
      st_id_entry(i, v(statuses[i]), want, ids[i], expected(i));
    else
      st_id_entry(i, v(statuses[i]), want, ids[i], expected);
  }
}

// The state a vary request left: compared with `expected` in check mode,
// shown otherwise.
void st_state_entry(STATE got, STATE expected) {
  // A vary record holds one state for the whole request, not one per identifier, hence the fixed
  // index 0.
  if (check_mode)
    chk_state(0, got, expected);
  else
    show_state(0, got);
}

// The volume and drive of a mount or dismount response.
void st_mount_entry(const VOLID& got_vol, DRIVEID got_drive, const VOLID& vol, DRIVEID drive) {
  if (check_mode) {
    // The null status pointer leaves the status out of the comparison, so the STATUS_SUCCESS
    // beside it has no effect. These records carry one status for the whole request, and the
    // response loop has already looked at it.
    chk_vol_info(0, nullptr, STATUS_SUCCESS, got_vol, vol);
    chk_drv_info(0, nullptr, STATUS_SUCCESS, got_drive, drive);
  } else {
    show_vol_info(0, nullptr, got_vol);
    show_drv_info(0, nullptr, got_drive);
  }
}

// The responses of a lock, unlock or clear-lock request on one drive or one
// volume (Id), answered by a record R with the per-identifier lock statuses.
template <typename R, typename Id>
void st_lock_request(const char* request, bool newline, const st_shape& shape, const Id& id) {
  // R cannot be deduced from the arguments and has to be named by the caller, while Id follows
  // from `id`. The record types differ in whether they have drv_status or vol_status, so the
  // choice must be made at compile time. One identifier was sent, so one expected entry is passed
  // on.
  st_request(request, newline, shape, [&](const R& r) {
    if constexpr (std::is_same_v<Id, DRIVEID>)
      show_lo_drv_status(st_bounded(v(r.count), MAX_ID_COUNT), r.drv_status, &id, 1);
    else
      show_lo_vol_status(st_bounded(v(r.count), MAX_ID_COUNT), r.vol_status, &id, 1);
  });
}

// The CAP and the volumes of an eject response: `expected_count` volumes
// asked for, `expected_vol(i)` the volume of entry i.
template <typename ExpectedVol>
void st_eject_entries(const EJECT_RESPONSE& r, int expected_count, const CAPID& cap, ExpectedVol expected_vol) {
  const int n = st_bounded(v(r.count), MAX_ID_COUNT);
  // The record's own count goes into the check, not the bounded n, next to the number of volumes
  // asked for: 42 for c_eject, 1 for c_xeject. Passing n would hide a count larger than the list.
  if (check_mode)
    chk_cap_info(v(r.count), expected_count, nullptr, STATUS_SUCCESS, r.cap_id, cap);
  else
    show_cap_info(0, nullptr, r.cap_id);
  for (int i = 0; i < n; ++i) {
    // Each volume has a status of its own besides that of the record, so a successful response can
    // still hold volumes that failed.
    const STATUS st = v(r.vol_status[i]);
    if (check_mode) {
      chk_vol_info(i, &st, STATUS_SUCCESS, r.vol_id[i], expected_vol(i));
      // cap_used is kept per volume and is compared with the CAP the request named, in addition to
      // the record's single cap_id checked above.
      chk_cap_info(i, i, nullptr, STATUS_SUCCESS, r.cap_used[i], cap);
    } else {
      show_vol_info(i, &st, r.vol_id[i]);
      show_cap_info(-1, nullptr, r.cap_used[i]);
    }
  }
}

// Walks the entries of a response's list, for the record's count bounded
// by the list's room.
template <typename E, std::size_t N, typename F>
void st_each(int count, const E (&list)[N], F f) {
  // N comes from the list's declared length, so the bound follows the record type without a
  // constant to keep in step. `f` gets the index and the entry, and may be a lambda or a plain
  // function such as show_acs_status.
  const int n = st_bounded(count, static_cast<int>(N));
  for (int i = 0; i < n; ++i) f(i, list[i]);
}

// A cell, a media type and the lock of an entry: compared with what is
// expected in check mode, shown otherwise.
void st_cell_entry(int i, CELLID got, CELLID expected) {
  // The null pointer in the display call leaves out the status line: a cell is part of an entry
  // whose status st_id_entry reports.
  if (check_mode)
    chk_cellid(i, got, expected);
  else
    show_cellid(i, nullptr, got);
}

void st_media_entry(int i, MEDIA_TYPE got, MEDIA_TYPE expected) {
  if (check_mode)
    chk_media_type(i, got, expected);
  else
    show_media_type(i, got);
}

// The lock of a drive or volume lock query entry E, held by `user`.
template <typename E>
void st_lock_entry(int i, const E& e, const char* user) {
  // The expected lock values are fixed: lock id 99, duration 9999 and 9 pending, the same for
  // every entry. Only the user differs between the drive and the volume query. E can be any entry
  // type with these four lock fields.
  if (check_mode)
    chk_lock_info(i, v(e.lock_id), 99, v(e.lock_duration), 9999, v(e.lock_pending), 9, e.user_id, user);
  else
    show_lock_info(i, v(e.lock_id), v(e.lock_duration), v(e.lock_pending), e.user_id);
}

// Number of identifiers a query names. Check mode asks for the one whose answer is known. Display
// mode sends 0, the count with which bench/volume_query.cpp asks for every volume; the identifier
// array is still passed to the call then.
uint16_t st_count() { return check_mode ? 1 : 0; }

// The expected cell of entry i, with each field one above the previous: entry 0 gives ACS 0, LSM
// 1, panel 2, row 3, column 4, and entry 5 gives 5, 6, 7, 8, 9. Distinct values make swapped
// fields show up.
CELLID st_cell(int i) {
  CELLID c{};
  c.panel_id.lsm_id.acs = static_cast<ACS>(i);
  c.panel_id.lsm_id.lsm = static_cast<LSM>(i + 1);
  c.panel_id.panel = static_cast<PANEL>(i + 2);
  c.row = static_cast<ROW>(i + 3);
  c.col = static_cast<COL>(i + 4);
  return c;
}

// The arguments go from the outermost part to the innermost, so st_drive(1, 2, 10, 3) is drive 3
// on panel 10 of LSM 2 in ACS 1. Value initialization zeroes whatever is not set.
DRIVEID st_drive(int acs, int lsm, int panel, int drive) {
  DRIVEID d{};
  d.panel_id.lsm_id.acs = static_cast<ACS>(acs);
  d.panel_id.lsm_id.lsm = static_cast<LSM>(lsm);
  d.panel_id.panel = static_cast<PANEL>(panel);
  d.drive = static_cast<DRIVE>(drive);
  return d;
}

// Takes ints so that callers can pass plain literals, including the ACS of -1 in c_xeject; the
// casts narrow them to the field types without a range check.
CAPID st_capid(int acs, int lsm, int cap) {
  CAPID c{};
  c.lsm_id.acs = static_cast<ACS>(acs);
  c.lsm_id.lsm = static_cast<LSM>(lsm);
  c.cap = static_cast<CAP>(cap);
  return c;
}

POOLID st_pool(POOL pool) {
  POOLID p{};
  p.pool = pool;
  return p;
}

// Appends the index as two digits: prefix "PB03" with 0 gives "PB0300" and with 7 gives "PB0307".
// The remainder keeps a four-character prefix at six characters in total, so index 105 gives
// "PB0305" again.
VOLID st_numbered(const char* prefix, int i) {
  char label[16];
  std::snprintf(label, sizeof label, "%s%02d", prefix, i % 100);
  return volid(label);
}

VOLRANGE st_range(const char* first, const char* last) {
  VOLRANGE r{};
  r.start_vol_id = volid(first);
  r.end_vol_id = volid(last);
  return r;
}

// The expected drive entry of the mount and scratch-mount queries.
QU_DRIVE_STATUS st_drive_entry(int j, const char* label_prefix, STATE state) {
  // For j = 1 and prefix "PB04" this gives drive 1, 2, 3, 4 (ACS, LSM, panel, drive), volume
  // "PB0401" and drive type 5. The index is the place in one entry's drive list, so it starts at 0
  // again for each volume or pool.
  QU_DRIVE_STATUS d{};
  d.drive_id = st_drive(j, j + 1, j + 2, j + 3);
  d.vol_id = st_numbered(label_prefix, j);
  d.drive_type = static_cast<DRIVE_TYPE>(j + 4);
  d.state = state;
  d.status = STATUS_DRIVE_IN_USE;
  return d;
}

// A media type and a drive type of the mixed media query, named "media_<n>"
// and "drive_<n>", with the types they are compatible with.
MEDIA_INFO st_media_info(MEDIA_TYPE type, CLN_CART_CAPABILITY clean, int max_usage,
                         std::initializer_list<DRIVE_TYPE> drives) {
  MEDIA_INFO e{};
  e.media_type = type;
  std::snprintf(e.media_type_name, MEDIA_TYPE_NAME_LEN, "media_%d", static_cast<int>(type));
  e.clean_cart_cap = clean;
  e.max_cleaning_usage = max_usage;
  e.compat_count = static_cast<uint16_t>(drives.size());
  // std::copy does not know the room of the target, so the list must not be longer than
  // compat_drive_types. The callers pass one or two types.
  std::copy(drives.begin(), drives.end(), e.compat_drive_types);
  return e;
}

// The counterpart of st_media_info with the roles swapped. The same limit holds: the list of media
// types must fit compat_media_types.
DRIVE_TYPE_INFO st_drive_type_info(DRIVE_TYPE type, std::initializer_list<MEDIA_TYPE> media) {
  DRIVE_TYPE_INFO e{};
  e.drive_type = type;
  std::snprintf(e.drive_type_name, DRIVE_TYPE_NAME_LEN, "drive_%d", static_cast<int>(type));
  e.compat_count = static_cast<uint16_t>(media.size());
  std::copy(media.begin(), media.end(), e.compat_media_types);
  return e;
}

// The user id of the lock requests.
USERID st_lock_user() {
  USERID user{};
  const char* env = std::getenv("TOLMA_USER_ID");
  // strncpy fills the rest of the field with zeros for a short name and cuts a long one. A name
  // that takes up the whole field is left without a terminating zero, so user_label has to be read
  // by its size and not as a C string.
  std::strncpy(user.user_label, env != nullptr ? env : "apiprobe", sizeof user.user_label);
  return user;
}

}  // namespace

// --- Access --------------------------------------------------------------

int c_set_access(int set) {
  set_self("c_set_access");
  // Check mode keeps this fixed name and ignores both the environment and `set`, so its result
  // does not depend on who runs it.
  const char* user_id = "apiprobe";
  if (!check_mode) {
    const char* env = std::getenv("TOLMA_USER_ID");
    // The variable is required in display mode even when `set` is 0 and its value is not going to
    // be used.
    if (env == nullptr) {
      printf("\t%s: environment variable %s not set\n", self, "TOLMA_USER_ID");
      exit_flushed(1);
    }
    // A name of exactly USERID_SIZE characters is accepted; one character more ends the program
    // with status 1.
    if (std::strlen(env) > USERID_SIZE) {
      printf("\t%s: user_id string is too long.\n", self);
      exit_flushed(1);
    }
    // In display mode `set` picks between the user's name and a null pointer, so the same test
    // serves for both calls of acs_set_access.
    user_id = set ? env : nullptr;
  }
  // This call is complete when it returns. It has no sequence number and no responses, so the test
  // does not go through st_request.
  status = acs_set_access(user_id);
  if (status != STATUS_SUCCESS) {
    printf("\t%s: acs_set_access() failed %s\n", self, acs_status(status));
    exit_flushed(status);
  }
  return set;
}

// --- Queries -----------------------------------------------------------------

int c_query_server(int arg) {
  set_self("c_query_server");
  // Sequence numbers are not unique among the tests; c_query_scratch uses 508 as well. They can be
  // shared because the tests run one after another and each reads its responses before the next
  // one submits.
  s = 508;
  status = acs_query_server(s);
  st_request("acs_query_server", true, {.status_label = "query_srv_status"}, [](const QUERY_SRV_RESPONSE& r) {
    // The count is tested in both modes here, because the code below reads entry 0 directly
    // instead of walking a list. With a count of 0 that entry would hold nothing that was sent.
    if (v(r.count) != 1) {
      printf("\t%s: FINAL RESPONSE count failure.\n", self);
      return;
    }
    const QU_SRV_STATUS& e = r.srv_status[0];
    if (check_mode) {
      chk_freecells(0, v(e.freecells), 100);
      chk_state(0, v(e.state), STATE_RUN);
      chk_requests(e.requests, expected_summary());
    } else {
      show_state(0, v(e.state));
      show_freecells(0, v(e.freecells));
      show_requests(0, e.requests);
    }
  });
  return arg;
}

int c_query_acs(int arg) {
  set_self("c_query_acs");
  s = 501;
  const ACS acs[1] = {0};
  status = acs_query_acs(s, acs, 1);
  st_request("acs_query_acs", true, {.status_label = "query_acs_status"}, [&](const QUERY_ACS_RESPONSE& r) {
    if (check_mode) {
      // The whole record goes to chk_acs_status, with the number of ACSs asked for, so the count
      // is judged there along with the entries.
      chk_acs_status(1, r, acs);
      return;
    }
    st_each(v(r.count), r.acs_status, show_acs_status);
  });
  return arg;
}

int c_query_cap(int arg) {
  set_self("c_query_cap");
  s = 502;
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_query_cap(s, &cap, st_count());
  st_request("acs_query_cap", true, {.status_label = "query_cap_status"}, [&](const QUERY_CAP_RESPONSE& r) {
    st_each(v(r.count), r.cap_status, [&](int i, const QU_CAP_STATUS& e) {
      // The entry's status is shown in display mode only; the check below passes a null pointer
      // for it and compares the CAP's identifier, state, mode, priority and size.
      const STATUS st = v(e.status);
      const STATE state = v(e.cap_state);
      if (check_mode) {
        chk_cap_info(i, i, nullptr, STATUS_SUCCESS, e.cap_id, cap);
        chk_cap_misc(i, &state, STATE_ONLINE, v(e.cap_mode), CAP_MODE_AUTOMATIC, e.cap_priority, 9);
        if (state != STATE_ONLINE) {
          printf("\t%s: cap[%d] state failure.\n", self, ix(i));
          printf("\t    expected %s, got %s.\n", state_name(STATE_ONLINE).c_str(), acs_state(state));
        }
        if (v(e.cap_size) != 100) {
          printf("\t%s: cap[%d] size failure.\n", self, ix(i));
          printf("\t    expected %d, got %d.\n", 100, v(e.cap_size));
        }
      } else {
        show_cap_info(i, &st, e.cap_id);
        show_cap_misc(i, &state, v(e.cap_mode), e.cap_priority);
        printf("\t%s: cap[%d] cap_size = %d\n", self, ix(i), v(e.cap_size));
      }
    });
  });
  return arg;
}

int c_query_clean(int arg) {
  set_self("c_query_clean");
  s = 502;
  const VOLID vol = volid("PB3333");
  status = acs_query_clean(s, &vol, st_count());
  st_request("acs_query_clean", true, {.status_label = "query_cln_status"}, [&](const QUERY_CLN_RESPONSE& r) {
    st_each(v(r.count), r.cln_status, [&](int i, const QU_CLEAN_STATUS& e) {
      // The wanted status is that of the entry, not of the record: each cleaning cartridge should
      // be reported as STATUS_VOLUME_HOME.
      st_id_entry(i, v(e.status), STATUS_VOLUME_HOME, e.vol_id, vol);
      st_cell_entry(i, e.home_location, st_cell(i));
      st_media_entry(i, e.media_type, ANY_MEDIA_TYPE);
      if (check_mode) {
        QU_CLEAN_STATUS expected{};
        // The expected usage moves with the index: entry 0 should report a maximum of 1000 and a
        // current use of 9, entry 1 should report 1001 and 10.
        expected.max_use = static_cast<uint16_t>(1000 + i);
        expected.cur_use = static_cast<uint16_t>(9 + i);
        chk_usage(i, e, expected);
      } else {
        show_usage(e);
      }
    });
  });
  return arg;
}

int c_query_drive(int arg) {
  set_self("c_query_drive");
  s = 503;
  const DRIVEID drive = st_drive(0, 0, 0, 0);
  status = acs_query_drive(s, &drive, st_count());
  st_request("acs_query_drive", true, {.status_label = "query_drv_status"}, [&](const QUERY_DRV_RESPONSE& r) {
    st_each(v(r.count), r.drv_status, [&](int i, const QU_DRIVE_STATUS& e) {
      if (check_mode) {
        // Entry 0 should carry volume "PB0300" and drive type 4, entry 1 "PB0301" and type 5. The
        // drive identifier does not move with the index, since check mode names one drive.
        QU_DRIVE_STATUS expected{};
        expected.drive_id = drive;
        expected.vol_id = st_numbered("PB03", i);
        expected.drive_type = static_cast<DRIVE_TYPE>(i + 4);
        expected.state = STATE_ONLINE;
        expected.status = STATUS_DRIVE_IN_USE;
        chk_drv_status(i, e, expected);
      } else {
        show_drv_status(i, e);
      }
    });
  });
  return arg;
}

int c_query_lsm(int arg) {
  set_self("c_query_lsm");
  s = 504;
  const LSMID lsm{0, 0};
  status = acs_query_lsm(s, &lsm, st_count());
  st_request("acs_query_lsm", true, {.status_label = "query_lsm_status"}, [&](const QUERY_LSM_RESPONSE& r) {
    st_each(v(r.count), r.lsm_status, [&](int i, const QU_LSM_STATUS& e) {
      st_id_entry(i, v(e.status), STATUS_CAP_AVAILABLE, e.lsm_id, lsm);
      if (check_mode) {
        chk_state(i, v(e.state), STATE_OFFLINE_PENDING);
        chk_freecells(i, v(e.freecells), 100);
        chk_requests(e.requests, expected_summary());
      } else {
        show_state(i, v(e.state));
        show_freecells(i, v(e.freecells));
        show_requests(i, e.requests);
      }
    });
  });
  return arg;
}

int c_query_mm_info(int arg) {
  set_self("c_query_mm_info");
  s = 555;
  status = acs_query_mm_info(s);
  st_request("acs_query_mm_info", true, {.status_label = "query_mmi_status", .media = true},
             [](const QUERY_MMI_RESPONSE& r) {
               const QU_MEDIA_RESPONSE& m = r.mixed_media_info_status;
               const int media = v(m.media_count), drives = v(m.drive_type_count);
               if (check_mode) {
                 // The two expected tables describe one relation from both sides: media type 1
                 // fits drive type 2, and media type 4 fits 2 and 3; so below, drive type 2 lists
                 // media 1 and 4, and drive type 3 lists 4. A change to one table needs the
                 // matching change in the other.
                 const MEDIA_INFO expected_media[2] = {st_media_info(1, CLN_CART_INDETERMINATE, 13, {2}),
                                                       st_media_info(4, CLN_CART_NEVER, 29, {2, 3})};
                 // The entries are compared only after the count has proved to be exactly 2, so
                 // this loop needs no further bound.
                 if (media != 2) {
                   printf("\t%s: FINAL RESPONSE media_count failure.\n", self);
                   printf("\t%s: got %d, expected %d.\n", self, media, 2);
                 } else {
                   for (int j = 0; j < 2; ++j) chk_media_info(j, m.media_info[j], expected_media[j]);
                 }
                 const DRIVE_TYPE_INFO expected_drives[2] = {st_drive_type_info(2, {1, 4}), st_drive_type_info(3, {4})};
                 if (drives != 2) {
                   printf("\t%s: FINAL RESPONSE drive_count failure.\n", self);
                 } else {
                   for (int j = 0; j < 2; ++j) chk_drive_type_info(j, m.drive_type_info[j], expected_drives[j]);
                 }
                 return;
               }
               // In display mode the counts come from the server as they are, so both lists are
               // cut to their room before they are walked.
               for (int j = 0; j < st_bounded(media, MAX_QU_MEDIA_TYPES); ++j) show_media_info(j, m.media_info[j]);
               for (int j = 0; j < st_bounded(drives, MAX_QU_DRIVE_TYPES); ++j)
                 show_drive_type_info(j, m.drive_type_info[j]);
             });
  return arg;
}

int c_query_mount(int arg) {
  set_self("c_query_mount");
  s = 505;
  const VOLID vol = volid("SPE007");
  // Sends a count of 1 in both modes instead of using st_count(), so display mode also asks about
  // this one volume.
  status = acs_query_mount(s, &vol, 1);
  st_request("acs_query_mount", true, {.status_label = "query_mnt_status"}, [&](const QUERY_MNT_RESPONSE& r) {
    st_each(v(r.count), r.mnt_status, [&](int i, const QU_MOUNT_STATUS& e) {
      // Each entry holds a list of its own with its own count, which needs its own bound; st_each
      // has bounded only the outer list.
      const int drives = st_bounded(v(e.drive_count), MAX_QU_DRIVES);
      st_id_entry(i, v(e.status), STATUS_VOLUME_HOME, e.vol_id, vol);
      if (check_mode) {
        for (int j = 0; j < drives; ++j) chk_drv_status(j, e.drive_list[j], st_drive_entry(j, "PB04", STATE_OFFLINE));
      } else {
        for (int j = 0; j < drives; ++j) show_drv_status(j, e.drive_list[j]);
      }
    });
  });
  return arg;
}

int c_query_mount_scratch(int arg) {
  set_self("c_query_mount_scratch");
  s = 505;
  const POOLID pool = st_pool(0);
  status = acs_query_mount_scratch(s, &pool, 1, 0);
  st_request("acs_query_mount_scratch", true, {.status_label = "query_msc_status"}, [&](const QUERY_MSC_RESPONSE& r) {
    st_each(v(r.count), r.msc_status, [&](int i, const QU_MSC_STATUS& e) {
      const int drives = st_bounded(v(e.drive_count), MAX_QU_DRIVES);
      st_id_entry(i, v(e.status), STATUS_POOL_LOW_WATER, e.pool_id, pool);
      if (check_mode) {
        // Differs from c_query_mount in the labels and the state: the first drive should hold
        // "PB0300" and be online, where the mount query expects "PB0400" and offline.
        for (int j = 0; j < drives; ++j) chk_drv_status(j, e.drive_list[j], st_drive_entry(j, "PB03", STATE_ONLINE));
      } else {
        if (drives > 0) printf("\t%s: drive list for pool[%d]:\n", self, ix(i));
        for (int j = 0; j < drives; ++j) show_drv_status(j, e.drive_list[j]);
      }
    });
  });
  return arg;
}

int c_query_pool(int arg) {
  set_self("c_query_pool");
  s = 506;
  const POOLID pool = st_pool(0);
  status = acs_query_pool(s, &pool, st_count());
  st_request("acs_query_pool", true, {.status_label = "query_pol_status"}, [&](const QUERY_POL_RESPONSE& r) {
    st_each(v(r.count), r.pol_status, [&](int i, const QU_POOL_STATUS& e) {
      st_id_entry(i, v(e.status), STATUS_POOL_HIGH_WATER, e.pool_id, pool);
      if (check_mode) {
        // Entry 0 should have a low water mark of 20, a high water mark of 40, attributes of 1
        // and, checked next, 62 volumes. For entry 1 the marks and the volume count are each one
        // higher.
        chk_pool_misc(v(e.low_water_mark), static_cast<uint32_t>(i + 20), v(e.high_water_mark),
                      static_cast<uint32_t>(i + 40), v(e.pool_attributes), 1);
        // The cast keeps the comparison unsigned on both sides; both numbers are turned back into
        // int for the message.
        if (v(e.volume_count) != static_cast<uint32_t>(i + 62)) {
          printf("\t%s: FINAL RESPONSE vol_count failure.\n", self);
          printf("\t%s: got %d, expected %d.\n", self, static_cast<int>(v(e.volume_count)), i + 62);
        }
      } else {
        show_pool_misc(v(e.low_water_mark), v(e.high_water_mark), v(e.pool_attributes));
        printf("\t%s: volume count is %d.\n", self, static_cast<int>(v(e.volume_count)));
      }
    });
  });
  return arg;
}

int c_query_port(int arg) {
  set_self("c_query_port");
  s = 506;
  const PORTID port{0, 0};
  status = acs_query_port(s, &port, st_count());
  st_request("acs_query_port", true, {.status_label = "query_port_status"}, [&](const QUERY_PORT_RESPONSE& r) {
    // Check mode named one port and gives up on any other count. Display mode accepts whatever
    // number comes back and shows as many as fit the list.
    if (check_mode && v(r.count) != 1) {
      printf("\t%s: FINAL RESPONSE count failure.\n", self);
      return;
    }
    st_each(v(r.count), r.prt_status, [&](int i, const QU_PORT_STATUS& e) {
      if (check_mode)
        chk_port_info(i, e.port_id, port, v(e.state), STATE_OFFLINE_PENDING, v(e.status), STATUS_SUCCESS);
      else
        show_port_info(i, e.port_id, v(e.state), v(e.status));
    });
  });
  return arg;
}

int c_query_request(int arg) {
  set_self("c_query_request");
  s = 507;
  const REQ_ID request[1] = {0};
  status = acs_query_request(s, request, st_count());
  st_request("acs_query_request", true, {.status_label = "query_req_status"}, [](const QUERY_REQ_RESPONSE& r) {
    if (check_mode && v(r.count) != 1) {
      printf("\t%s: FINAL RESPONSE count failure.\n", self);
      return;
    }
    st_each(v(r.count), r.req_status, [](int i, const QU_REQ_STATUS& e) {
      if (check_mode) {
        // Entry 0 should be request 0, a dismount that is still pending, which matches the request
        // id of 0 sent above.
        QU_REQ_STATUS expected{};
        expected.request = static_cast<MESSAGE_ID>(i);
        expected.command = COMMAND_DISMOUNT;
        expected.status = STATUS_PENDING;
        chk_req_status(i, e, expected);
      } else {
        show_req_status(i, e);
      }
    });
  });
  return arg;
}

int c_query_scratch(int arg) {
  set_self("c_query_scratch");
  s = 508;
  const POOLID pool = st_pool(0);
  status = acs_query_scratch(s, &pool, st_count());
  st_request("acs_query_scratch", true, {.status_label = "query_scr_status"}, [&](const QUERY_SCR_RESPONSE& r) {
    st_each(v(r.count), r.scr_status, [&](int i, const QU_SCRATCH_STATUS& e) {
      // The query names a pool, not volumes, so the expected label is built from the index:
      // "PB0300" for entry 0, "PB0301" for entry 1.
      st_id_entry(i, v(e.status), STATUS_VOLUME_HOME, e.vol_id, st_numbered("PB03", i));
      st_cell_entry(i, e.home_location, st_cell(i));
      st_media_entry(i, e.media_type, static_cast<MEDIA_TYPE>(i + 5));
      if (check_mode)
        chk_pool_info(i, e.pool_id, nullptr, pool, STATUS_SUCCESS);
      else
        show_pool_info(i, nullptr, e.pool_id);
    });
  });
  return arg;
}

int c_query_volume(int arg) {
  set_self("c_query_volume");
  s = 509;
  VOLID vols[VOLUME_COUNT];
  // All 42 labels are converted in both modes, although the count sent is 1 or 0. The array also
  // provides the expected volume of each entry when the response is walked.
  for (int i = 0; i < VOLUME_COUNT; ++i) vols[i] = volid(volumes[i]);
  const uint16_t count = st_count();
  status = acs_query_volume(s, vols, count);
  st_request("acs_query_volume", true, {.status_label = "query_vol_status", .volume = true},
             [&](const QUERY_VOL_RESPONSE& r) {
               st_each(v(r.count), r.vol_status, [&](int i, const QU_VOL_STATUS& e) {
                 // location_type tells which member of `location` applies, so it has to be looked
                 // at before cell_id or drive_id is read.
                 const int where = static_cast<int>(v(e.location_type));
                 // The index is bounded by the room of the response's list, not by VOLUME_COUNT,
                 // so it is tested before vols is read. An entry past the 42 known labels is
                 // compared with an empty one.
                 st_id_entry(i, v(e.status), STATUS_VOLUME_IN_TRANSIT, e.vol_id, i < VOLUME_COUNT ? vols[i] : VOLID{});
                 st_media_entry(i, e.media_type, static_cast<MEDIA_TYPE>(i + 5));
                 if (check_mode) {
                   if (where == LOCATION_CELL) {
                     chk_cellid(i, e.location.cell_id, st_cell(i));
                   } else {
                     printf("\t%s: FINAL RESPONSE location failure.\n", self);
                     printf("\t%s: got %s, expected %s.\n:", self,
                            where == LOCATION_DRIVE ? "LOCATION_DRIVE" : "LOCATION_INVALID", "LOCATION_CELL");
                   }
                 } else {
                   // A location that is neither a cell nor a drive prints no line in display mode;
                   // check mode reports it as a failure.
                   if (where == LOCATION_CELL)
                     show_cellid(i, nullptr, e.location.cell_id);
                   else if (where == LOCATION_DRIVE)
                     show_drv_info(i, nullptr, e.location.drive_id);
                 }
               });
             });
  return arg;
}

int c_query_lock_drive(int arg) {
  set_self("c_query_lock_drive");
  s = 509;
  const DRIVEID drive = st_drive(0, 0, 0, 0);
  status = acs_query_lock_drive(s, &drive, 0, st_count());
  st_request("acs_query_lock_drive", true, {.status_label = "query_lock_drv_status"},
             [&](const QUERY_LOCK_DRV_RESPONSE& r) {
               st_each(v(r.count), r.drv_info, [&](int i, const DRV_LOCK_INFO& e) {
                 st_id_entry(i, v(e.status), STATUS_DRIVE_AVAILABLE, e.drive_id, drive);
                 st_lock_entry(i, e, "Vastrel");
               });
             });
  return arg;
}

int c_query_lock_volume(int arg) {
  set_self("c_query_lock_volume");
  s = 509;
  VOLID vols[VOLUME_COUNT];
  for (int i = 0; i < VOLUME_COUNT; ++i) vols[i] = volid(volumes[i]);
  status = acs_query_lock_volume(s, vols, 0, st_count());
  st_request("acs_query_lock_volume", true, {.status_label = "query_lock_vol_status"},
             [&](const QUERY_LOCK_VOL_RESPONSE& r) {
               st_each(v(r.count), r.vol_info, [&](int i, const VOL_LOCK_INFO& e) {
                 st_id_entry(i, v(e.status), STATUS_VOLUME_AVAILABLE, e.vol_id, i < VOLUME_COUNT ? vols[i] : VOLID{});
                 st_lock_entry(i, e, "Dolvek");
               });
             });
  return arg;
}

// --- Audits (check mode only) ------------------------------------------------

int c_audit_server(int arg) {
  set_self("c_audit_server");
  s = 303;
  // Display mode leaves before anything is submitted, so no audit is started on a server that was
  // not prepared for it. `self` and `s` have already been changed by then.
  if (!check_mode) return arg;
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_audit_server(s, &cap);
  // There is no record to compare at the end of a server audit, so the two steps of st_request are
  // called directly, with an empty body. A failed final status is still reported by the loop.
  st_submitted("acs_audit_server", true);
  st_responses({.status_label = "audit_acs_status", .audit = true}, [] {});
  return arg;
}

int c_audit_acs(int arg) {
  set_self("c_audit_acs");
  s = 101;
  if (!check_mode) return arg;
  const ACS acs[1] = {0};
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_audit_acs(s, acs, &cap, 1);
  st_request("acs_audit_acs", true, {.status_label = "audit_acs_status", .audit = true},
             [&](const AUDIT_ACS_RESPONSE& r) {
               const int n = st_bounded(v(r.count), MAX_ID_COUNT);
               // Both the ACS number and its status are tested, and either one being wrong gives
               // the same line. The status wanted is STATUS_VALID, not STATUS_SUCCESS.
               for (int i = 0; i < n; ++i)
                 if (r.acs_id[i] != acs[0] || v(r.acs_status[i]) != STATUS_VALID)
                   printf("\t%s: FINAL RESPONSE acs failure.\n", self);
             });
  return arg;
}

int c_audit_lsm(int arg) {
  set_self("c_audit_lsm");
  s = 102;
  if (!check_mode) return arg;
  const LSMID lsm{3, 4};
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_audit_lsm(s, &lsm, &cap, 1);
  st_request("acs_audit_lsm", false, {.status_label = "audit_lsm_status", .audit = true},
             [&](const AUDIT_LSM_RESPONSE& r) { st_id_list(v(r.count), r.lsm_status, r.lsm_id, STATUS_VALID, lsm); });
  return arg;
}

int c_audit_panel(int arg) {
  set_self("c_audit_panel");
  s = 103;
  if (!check_mode) return arg;
  const PANELID panel{{3, 4}, 5};
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_audit_panel(s, &panel, &cap, 1);
  st_request("acs_audit_panel", false, {.status_label = "audit_pnl_status", .audit = true},
             [&](const AUDIT_PNL_RESPONSE& r) {
               st_id_list(v(r.count), r.panel_status, r.panel_id, STATUS_VALID, panel);
             });
  return arg;
}

int c_audit_subpanel(int arg) {
  set_self("c_audit_subpanel");
  s = 104;
  if (!check_mode) return arg;
  const SUBPANELID sub{{{3, 4}, 5}, 6, 0, 0, 1};
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_audit_subpanel(s, &sub, &cap, 1);
  st_request("acs_audit_subpanel", false, {.status_label = "audit_sub_status", .audit = true},
             [&](const AUDIT_SUB_RESPONSE& r) {
               const int n = st_bounded(v(r.count), MAX_ID_COUNT);
               for (int i = 0; i < n; ++i) {
                 // Each field is tested separately, so a response that differs in several of them
                 // prints one line for each and shows which part of the subpanel is wrong.
                 const SUBPANELID& g = r.subpanel_id[i];
                 if (g.panel_id.lsm_id.acs != sub.panel_id.lsm_id.acs)
                   printf("\t%s: FINAL RESPONSE acs failure.\n", self);
                 if (g.panel_id.lsm_id.lsm != sub.panel_id.lsm_id.lsm)
                   printf("\t%s: FINAL RESPONSE lsm failure.\n", self);
                 if (g.panel_id.panel != sub.panel_id.panel) printf("\t%s: FINAL RESPONSE panel failure.\n", self);
                 if (g.begin_row != sub.begin_row) printf("\t%s: FINAL RESPONSE begin_row failure.\n", self);
                 if (g.begin_col != sub.begin_col) printf("\t%s: FINAL RESPONSE begin_col failure.\n", self);
                 if (g.end_row != sub.end_row) printf("\t%s: FINAL RESPONSE end_row failure.\n", self);
                 if (g.end_col != sub.end_col) printf("\t%s: FINAL RESPONSE end_col failure.\n", self);
               }
             });
  return arg;
}

// --- Locks ------------------------------------------------------------------

int c_clear_lock_drive(int arg) {
  set_self("c_clear_lock_drive");
  s = 251;
  const DRIVEID drive = st_drive(1, 2, 10, 3);
  status = acs_clear_lock_drive(s, &drive, 1);
  // The empty shape expects the default acknowledgement and, having no status label, reports a
  // failed final status in the one-line form.
  st_lock_request<CLEAR_LOCK_DRV_RESPONSE>("acs_clear_lock_drive", false, {}, drive);
  return arg;
}

int c_clear_lock_volume(int arg) {
  set_self("c_clear_lock_volume");
  s = 252;
  const VOLID vol = volid("PB0300");
  status = acs_clear_lock_volume(s, &vol, 1);
  st_lock_request<CLEAR_LOCK_VOL_RESPONSE>("acs_clear_lock_volume", false, {}, vol);
  return arg;
}

int c_lock_drive(int arg) {
  set_self("c_lock_drive");
  s = 351;
  const USERID user = st_lock_user();
  const DRIVEID drive = st_drive(1, 2, 10, 3);
  status = acs_lock_drive(s, 0, &user, &drive, 1, 1);
  // The extended options of 1 expected here go with the request's lock on behalf of a user; the
  // clear and unlock tests expect 0.
  st_lock_request<LOCK_DRV_RESPONSE>("acs_lock_drive", false, {.eopts = 1}, drive);
  return arg;
}

int c_lock_volume(int arg) {
  set_self("c_lock_volume");
  s = 352;
  const USERID user = st_lock_user();
  const VOLID vol = volid("PB1000");
  status = acs_lock_volume(s, 0, &user, &vol, 1, 1);
  st_lock_request<LOCK_VOL_RESPONSE>("acs_lock_volume", false, {.eopts = 1, .status_label = "lock_vol_status"}, vol);
  return arg;
}

int c_unlock_drive(int arg) {
  set_self("c_unlock_drive");
  s = 509;
  const DRIVEID drive = st_drive(0, 0, 0, 0);
  status = acs_unlock_drive(s, 0, &drive, 1);
  st_lock_request<UNLOCK_DRV_RESPONSE>("acs_unlock_drive", true, {.status_label = "unlock_drv_status"}, drive);
  return arg;
}

int c_unlock_volume(int arg) {
  set_self("c_unlock_volume");
  s = 509;
  const VOLID vol = volid(volumes[0]);
  status = acs_unlock_volume(s, 0, &vol, 1);
  st_lock_request<UNLOCK_VOL_RESPONSE>("acs_unlock_volume", true, {.status_label = "unlock_vol_status"}, vol);
  return arg;
}

// --- Cancel, pools, mounts ------------------------------------------------------

int c_cancel(int arg) {
  set_self("c_cancel");
  s = 201;
  // Cancels the request whose id the latest acs_response call left in req_id. The test run just
  // before this one therefore decides what is cancelled, and moving this test in the sequence
  // changes its target.
  status = acs_cancel(s, req_id);
  st_request("acs_cancel", false, {.own_ack_line = true, .status_label = "cancel_status"},
             [](const CANCEL_RESPONSE& r) {
               if (v(r.req_id) != req_id) printf("\t%s: FINAL RESPONSE req_id failure.\n", self);
             });
  return arg;
}

int c_define_pool(int arg) {
  set_self("c_define_pool");
  s = 261;
  const POOLID pools[2] = {st_pool(44), st_pool(43)};
  // The low mark 5, the high mark 9 and the attributes 1 should come back in the record, where the
  // body checks them once, ahead of the list of pools.
  status = acs_define_pool(s, 5, 9, 1, pools, 2);
  st_request("acs_define_pool", false, {.status_label = "define_pool_status"}, [&](const DEFINE_POOL_RESPONSE& r) {
    if (check_mode)
      chk_pool_misc(v(r.low_water_mark), 5, v(r.high_water_mark), 9, v(r.pool_attributes), 1);
    else
      show_pool_misc(v(r.low_water_mark), v(r.high_water_mark), v(r.pool_attributes));
    // The response can hold more entries than the two pools sent, so the function gives an empty
    // pool from index 2 on instead of reading past the array.
    st_id_list(v(r.count), r.pool_status, r.pool_id, STATUS_POOL_LOW_WATER,
               [&](int i) { return i < 2 ? pools[i] : POOLID{}; });
  });
  return arg;
}

int c_delete_pool(int arg) {
  set_self("c_delete_pool");
  s = 261;
  const POOLID pools[2] = {st_pool(5), st_pool(6)};
  status = acs_delete_pool(s, pools, 2);
  st_request("acs_delete_pool", false, {.status_label = "delete_pool_status"}, [&](const DELETE_POOL_RESPONSE& r) {
    st_id_list(v(r.count), r.pool_status, r.pool_id, STATUS_SUCCESS,
               [&](int i) { return i < 2 ? pools[i] : POOLID{}; });
  });
  return arg;
}

int c_dismount(int arg) {
  set_self("c_dismount");
  s = 301;
  const VOLID vol = volid("PB1000");
  const DRIVEID drive = st_drive(0, 0, 0, 0);
  // Sends two complete requests under the same sequence number, the forced one first. The first is
  // read to its end before the second goes out. The acknowledgement should show message options
  // 133 for the first and 132 for the second, and lock id 10 for both.
  for (int force = 1; force >= 0; --force) {
    if (force == 0) printf("\n\t%s: Testing non- FORCED dismount.\n", "apiprobe");
    status = acs_dismount(s, 10, vol, drive, force);
    st_request("acs_dismount", true,
               {.mopts = 132 + force, .lock_id = 10, .own_ack_line = true, .status_label = "dismount_status"},
               [&](const DISMOUNT_RESPONSE& r) { st_mount_entry(r.vol_id, r.drive_id, vol, drive); });
  }
  return arg;
}

int c_mount(int arg) {
  set_self("c_mount");
  s = 302;
  const VOLID vol = volid("PB1000");
  const DRIVEID drive = st_drive(1, 2, 10, 3);
  // The lock id 555 given here is the one the acknowledgement has to show. This request has its
  // own expected message options, 156, in place of the default.
  status = acs_mount(s, 555, vol, drive, 1, 1);
  st_request("acs_mount", false, {.mopts = 156, .lock_id = 555, .status_label = "mount_status"},
             [&](const MOUNT_RESPONSE& r) { st_mount_entry(r.vol_id, r.drive_id, vol, drive); });
  return arg;
}

int c_mount_scratch(int arg) {
  set_self("c_mount_scratch");
  s = 302;
  if (!check_mode) return arg;
  const DRIVEID drive = st_drive(1, 2, 10, 3);
  status = acs_mount_scratch(s, 0, 7, drive, ANY_MEDIA_TYPE);
  st_request("acs_mount_scratch", false, {.status_label = "mount_scratch_status"},
             [&](const MOUNT_SCRATCH_RESPONSE& r) {
               // No display branch is needed, since the test has returned by now unless check mode
               // is on. The request named pool 7 and a drive, and the volume is the server's
               // choice: the prepared one answers with "PB9999".
               chk_pool_info(0, r.pool_id, nullptr, st_pool(7), STATUS_SUCCESS);
               chk_vol_info(0, nullptr, STATUS_SUCCESS, r.vol_id, volid("PB9999"));
               chk_drv_info(0, nullptr, STATUS_SUCCESS, r.drive_id, drive);
             });
  return arg;
}

// --- Cartridges through CAPs -------------------------------------------------------

int c_eject(int arg) {
  set_self("c_eject");
  s = 401;
  const CAPID cap = st_capid(1, 2, 0);
  VOLID vols[VOLUME_COUNT];
  for (int i = 0; i < VOLUME_COUNT; ++i) vols[i] = volid(volumes[i]);
  status = acs_eject(s, 44, &cap, VOLUME_COUNT, vols);
  st_request("acs_eject", false, {.lock_id = 44, .status_label = "eject_status"},
             [&](const EJECT_RESPONSE& r) { st_eject_entries(r, VOLUME_COUNT, cap, [&](int i) { return vols[i]; }); });
  return arg;
}

int c_xeject(int arg) {
  set_self("c_xeject");
  s = 403;
  const CAPID cap = st_capid(-1, 0, 0);
  const VOLRANGE range = st_range("PB0300", "PB0302");
  status = acs_xeject(s, 0, &cap, &range, 1);
  st_request("acs_xeject", false, {.eopts = 16, .status_label = "eject_status"}, [&](const EJECT_RESPONSE& r) {
    // The request names a range, and its one expected entry is the first volume, "PB0300". Any
    // further entry is compared with an empty label.
    st_eject_entries(r, 1, cap, [&](int i) { return i == 0 ? range.start_vol_id : VOLID{}; });
  });
  return arg;
}

int c_enter(int arg) {
  set_self("c_enter");
  s = 402;
  if (!check_mode) return arg;
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_enter(s, &cap, 0);
  st_request("acs_enter", false, {.status_label = "enter_status"}, [&](const ENTER_RESPONSE& r) {
    // The request names no volumes, so the number to expect is that of the prepared server, 42.
    // The record's own count is passed, ahead of the bounding done for the walk.
    chk_cap_info(v(r.count), VOLUME_COUNT, nullptr, STATUS_SUCCESS, r.cap_id, cap);
    const int n = st_bounded(v(r.count), MAX_ID_COUNT);
    for (int i = 0; i < n; ++i) {
      const STATUS st = v(r.vol_status[i]);
      // The labels are those the server should find in the CAP: "SPE000" for entry 0, "SPE001" for
      // entry 1.
      chk_vol_info(i, &st, STATUS_SUCCESS, r.vol_id[i], st_numbered("SPE0", i));
    }
  });
  return arg;
}

int c_venter(int arg) {
  set_self("c_venter");
  s = 402;
  const CAPID cap = st_capid(0, 0, 0);
  // Half of the 42 known labels are sent. The same constant sizes the array, is passed as the
  // request's count and limits the expected entries, so the three stay in step.
  constexpr int count = 21;
  VOLID vols[count];
  for (int i = 0; i < count; ++i) vols[i] = volid(volumes[i]);
  status = acs_venter(s, &cap, count, vols);
  st_request("acs_venter", false, {.eopts = 4, .status_label = "enter_status"}, [&](const ENTER_RESPONSE& r) {
    if (check_mode)
      chk_cap_info(v(r.count), count, nullptr, STATUS_SUCCESS, r.cap_id, cap);
    else
      show_cap_requested(r.cap_id);
    st_id_list(v(r.count), r.vol_status, r.vol_id, STATUS_SUCCESS,
               [&](int i) { return i < count ? vols[i] : VOLID{}; });
  });
  return arg;
}

// --- Server state -------------------------------------------------------------------

int c_idle(int force) {
  set_self("c_idle");
  s = 9;
  status = acs_idle(s, force);
  st_submitted("acs_idle", false);
  // Any nonzero `force` counts as 1 in the expected options, giving 133; 0 gives 132. The final
  // response has no list to compare, so the body is empty.
  st_responses({.mopts = 132 + (force ? 1 : 0), .status_label = "idle_status"}, [] {});
  return force;
}

int c_start(int arg) {
  set_self("c_start");
  s = 10;
  status = acs_start(s);
  st_submitted("acs_start", false);
  st_responses({.status_label = "status"}, [] {});
  return arg;
}

// --- Attributes ------------------------------------------------------------------------

int c_set_cap(int arg) {
  set_self("c_set_cap");
  s = 10;
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_set_cap(s, 5, CAP_MODE_SAME, &cap, 1);
  st_request("acs_set_cap", false, {.status_label = "status"}, [&](const SET_CAP_RESPONSE& r) {
    // The mode and priority belong to the record and are handled once, while the identifiers and
    // their statuses are walked up to this bound.
    const int n = st_bounded(v(r.count), MAX_ID_COUNT);
    if (check_mode)
      chk_cap_misc(0, nullptr, STATE_ONLINE, v(r.cap_mode), CAP_MODE_SAME, r.cap_priority, 5);
    else
      show_cap_misc(0, nullptr, v(r.cap_mode), r.cap_priority);
    for (int i = 0; i < n; ++i) {
      const STATUS st = v(r.cap_status[i]);
      if (check_mode)
        chk_cap_info(i, i, nullptr, STATUS_SUCCESS, r.cap_id[i], cap);
      else
        show_cap_info(i, &st, r.cap_id[i]);
    }
  });
  return arg;
}

int c_set_clean(int arg) {
  set_self("c_set_clean");
  s = 10;
  const VOLRANGE range = st_range("PB0300", "PB0302");
  status = acs_set_clean(s, 0, 700, &range, 1, 1);
  st_request("acs_set_clean", false, {.status_label = "status"}, [&](const SET_CLEAN_RESPONSE& r) {
    const int n = st_bounded(v(r.count), MAX_ID_COUNT);
    if (!check_mode) {
      printf("\t%s: max_use is %d.\n", self, v(r.max_use));
      for (int i = 0; i < n; ++i) {
        const STATUS st = v(r.vol_status[i]);
        show_vol_info(i, &st, r.vol_id[i]);
      }
      return;
    }
    if (v(r.max_use) != 700) printf("\t%s: FINAL RESPONSE max_use failure.\n", self);
    // The count must be exactly 1 before entry 0 is read. Although the range sent runs from
    // "PB0300" to "PB0302", one entry is expected, carrying the label the range starts with.
    if (v(r.count) != 1) {
      printf("\t%s: FINAL RESPONSE count failure.\n", self);
      printf("\t%s: got %d, expected %d.\n", self, v(r.count), 1);
      return;
    }
    const STATUS st = v(r.vol_status[0]);
    chk_vol_info(0, &st, STATUS_SUCCESS, r.vol_id[0], range.start_vol_id);
  });
  return arg;
}

int c_set_scratch(int arg) {
  set_self("c_set_scratch");
  s = 10;
  const VOLRANGE range = st_range("PB0300", "PB0302");
  status = acs_set_scratch(s, 88, 7, &range, 1, 1);
  st_request("acs_set_scratch", false, {.lock_id = 88, .status_label = "status"}, [&](const SET_SCRATCH_RESPONSE& r) {
    const int n = st_bounded(v(r.count), MAX_ID_COUNT);
    if (!check_mode) {
      show_pool_info(0, nullptr, r.pool_id);
      for (int i = 0; i < n; ++i) {
        const STATUS st = v(r.vol_status[i]);
        show_vol_info(i, &st, r.vol_id[i]);
      }
      return;
    }
    if (v(r.pool_id.pool) != 7) printf("\t%s: FINAL RESPONSE pool failure.\n", self);
    // As in c_set_clean, any other count ends the comparison, because entry 0 is read directly
    // afterwards.
    if (v(r.count) != 1) {
      printf("\t%s: FINAL RESPONSE count failure.\n", self);
      return;
    }
    const STATUS st = v(r.vol_status[0]);
    chk_vol_info(0, &st, STATUS_SUCCESS, r.vol_id[0], range.start_vol_id);
  });
  return arg;
}

// --- Vary ----------------------------------------------------------------------------------

int c_vary_drive(int state) {
  set_self("c_vary_drive");
  s = 602;
  const DRIVEID drive = st_drive(0, 0, 0, 0);
  status = acs_vary_drive(s, 0, &drive, static_cast<STATE>(state), 1);
  st_request("acs_vary_drive", false, {.status_label = "vary_drv_status"}, [&](const VARY_DRV_RESPONSE& r) {
    st_id_list(v(r.count), r.drive_status, r.drive_id, STATUS_SUCCESS, drive);
    // The state asked for is also the one expected back, so a single test serves for each
    // direction of a vary.
    st_state_entry(v(r.drive_state), static_cast<STATE>(state));
  });
  return state;
}

int c_vary_port(int state) {
  set_self("c_vary_port");
  s = 604;
  const PORTID port{0, 0};
  status = acs_vary_port(s, &port, static_cast<STATE>(state), 1);
  st_request("acs_vary_port", false, {.status_label = "vary_prt_status"}, [&](const VARY_PRT_RESPONSE& r) {
    const int n = st_bounded(v(r.count), MAX_ID_COUNT);
    for (int i = 0; i < n; ++i) {
      // The state is one value for the whole record while the status is kept per port, so every
      // port is shown or compared with the same port_state.
      if (check_mode)
        chk_port_info(i, r.port_id[i], port, v(r.port_state), static_cast<STATE>(state), v(r.port_status[i]),
                      STATUS_SUCCESS);
      else
        show_port_info(i, r.port_id[i], v(r.port_state), v(r.port_status[i]));
    }
  });
  return state;
}

int c_vary_cap(int state) {
  set_self("c_vary_cap");
  s = 605;
  const CAPID cap = st_capid(0, 0, 0);
  status = acs_vary_cap(s, &cap, static_cast<STATE>(state), 1);
  st_request("acs_vary_cap", false, {.status_label = "vary_cap_status"}, [&](const VARY_CAP_RESPONSE& r) {
    st_state_entry(v(r.cap_state), static_cast<STATE>(state));
    st_id_list(v(r.count), r.cap_status, r.cap_id, STATUS_SUCCESS, cap);
  });
  return state;
}

int c_vary_lsm(int state) {
  set_self("c_vary_lsm");
  s = 603;
  const LSMID lsm{0, 0};
  // Every target state except STATE_ONLINE is forced, and the same value raises the expected
  // message options: 132 when going online, 133 otherwise.
  const int force = state != STATE_ONLINE ? 1 : 0;
  status = acs_vary_lsm(s, &lsm, static_cast<STATE>(state), force, 1);
  st_request("acs_vary_lsm", false, {.mopts = 132 + force, .status_label = "vary_lsm_status"},
             [&](const VARY_LSM_RESPONSE& r) {
               st_id_list(v(r.count), r.lsm_status, r.lsm_id, STATUS_SUCCESS, lsm);
               st_state_entry(v(r.lsm_state), static_cast<STATE>(state));
             });
  return state;
}

int c_vary_acs(int state) {
  set_self("c_vary_acs");
  s = 601;
  const ACS acs[1] = {0};
  const int force = state != STATE_ONLINE ? 1 : 0;
  status = acs_vary_acs(s, acs, static_cast<STATE>(state), force, 1);
  st_request("acs_vary_acs", false,
             {.mopts = 132 + force, .status_label = "vary_acs_status", .body_after_failure = true},
             [&](const VARY_ACS_RESPONSE& r) {
               const int n = st_bounded(v(r.count), MAX_ID_COUNT);
               // In check mode the body also runs for a record whose status is a failure, so the
               // state and the entries compared here may come from a request that was refused or
               // only partly carried out.
               st_state_entry(v(r.acs_state), static_cast<STATE>(state));
               for (int i = 0; i < n; ++i) {
                 const STATUS st = v(r.acs_status[i]);
                 if (!check_mode) {
                   printf("\t%s: acs[%d] acs_id = %d\n", self, i, r.acs_id[i]);
                   printf("\t%s: acs[%d] status = %s\n", self, i, acs_status(st));
                   continue;
                 }
                 if (r.acs_id[i] != acs[0]) {
                   printf("\t%s: FINAL RESPONSE acs[%d] failure.\n", self, ix(i));
                   printf("\t%s: got %d, expected %d.\n", self, r.acs_id[i], acs[0]);
                 }
                 // The identifier and the status are tested independently, so one entry can
                 // produce both messages.
                 if (st != STATUS_SUCCESS) {
                   printf("\t%s: %s acs[%d] status failure.\n", self, fin_resp_str, ix(i));
                   printf("\t%s: got %s, expected %s.\n", self, status_name(st).c_str(), acs_status(STATUS_SUCCESS));
                 }
               }
             });
  return state;
}

}  // namespace apiprobe
