// The prepared test server. Its answers are fixed: identifiers are echoed
// from the request (or a default when the request lists none), and every
// other value is the one the test driver's check mode compares against.
#include "check/check_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "byte_view.h"
#include "check/check_answers.h"

namespace ssisim {

using namespace check_answers;

namespace {

// --- Audits -----------------------------------------------------------

void st_audit(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  uint8_t cap[sizeof(CAPID)];
  rq.copy(offsetof(AUDIT_REQUEST, cap_id), cap, sizeof cap);
  const auto what = static_cast<TYPE>(rq.u32(offsetof(AUDIT_REQUEST, type)));
  const bool server = what == TYPE_STORAGE_SERVER;

  // One intermediate response: the volume found in the audited area.
  using INT = AUDIT_INT_RESPONSE_BODY;
  const std::size_t found = offsetof(INT, volume_status);
  ResponseBody in = new_body(found + (server ? 0 : sizeof(VSE)));
  in.status(0, STATUS_ACS_NOT_IN_LIBRARY, TYPE_CAP, cap, sizeof cap);
  in.bytes(offsetof(INT, cap_id), cap, sizeof cap);
  in.u16(offsetof(INT, count), server ? 0 : 1);
  if (!server) {
    in.label(found + offsetof(VSE, vol_id), "SPE007");
    in.status(found + offsetof(VSE, vol_status), STATUS_VOLUME_NOT_IN_LIBRARY, TYPE_VOLUME, "SPE007", 6);
  }
  out.push_back(make_intermediate(request, in.data(), in.size()));

  std::size_t width = 0, element = sizeof(ISE);
  switch (what) {
    case TYPE_ACS: width = sizeof(ACS); break;
    case TYPE_LSM: width = sizeof(LSMID); break;
    case TYPE_PANEL: width = sizeof(PANELID); break;
    case TYPE_SUBPANEL: width = sizeof(SUBPANELID), element = sizeof(SSE); break;
    default: break;
  }
  static_assert(offsetof(ISE, id_status) + RS == sizeof(ISE) && offsetof(SSE, subpanel_status) + RS == sizeof(SSE));
  using FIN = AUDIT_RESPONSE_BODY;
  const std::size_t list = offsetof(FIN, list);
  const std::size_t n = width == 0 ? 0 : fit(rq.count(offsetof(AUDIT_REQUEST, count)), list, element);
  ResponseBody fin = new_body(list + n * element);
  fin.status(0, STATUS_SUCCESS, TYPE_NONE);
  fin.bytes(offsetof(FIN, cap_id), cap, sizeof cap);
  fin.i32(offsetof(FIN, type), what);
  fin.u16(offsetof(FIN, count), static_cast<uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t id[sizeof(SUBPANELID)] = {};
    rq.copy(offsetof(AUDIT_REQUEST, identifier) + i * width, id, width);
    const std::size_t at = list + i * element;
    fin.bytes(at, id, width);
    fin.status(at + element - RS, STATUS_VALID, what, id, width);  // the status closes each element
  }
  add_final(request, fin, out);
}

// --- Locks --------------------------------------------------------------

void st_lock_family(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(offsetof(LOCK_REQUEST, type)));
  const bool drives = what == TYPE_DRIVE;
  const bool lock = request.command() == COMMAND_LOCK;
  const std::size_t element = drives ? sizeof(ISE) : sizeof(VSE);
  const std::size_t ids = offsetof(LOCK_REQUEST, identifier);
  std::size_t n = 0;
  ResponseBody b = type_list(TYPE_NONE, what, rq.count(offsetof(LOCK_REQUEST, count)), element, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = QUERY_ENTRIES + i * element;
    // The first resource of a lock is reported deadlocked with its neighbour.
    const bool deadlock = lock && i == 0;
    const STATUS s = deadlock ? STATUS_DEADLOCK : STATUS_SUCCESS;
    if (drives) {
      uint8_t id[sizeof(DRIVEID)];
      rq.copy(ids + i * sizeof(DRIVEID), id, sizeof id);
      b.bytes(at + offsetof(ISE, id), id, sizeof id);
      uint8_t other[sizeof(DRIVEID)] = {id[0], id[1], id[2], static_cast<uint8_t>(id[3] + 1)};
      b.status(at + offsetof(ISE, id_status), s, TYPE_DRIVE, deadlock ? other : id, sizeof id);
    } else {
      char id[EXTERNAL_LABEL_SIZE + 1] = {};
      rq.copy(ids + i * sizeof(VOLID), id, EXTERNAL_LABEL_SIZE);
      b.label(at + offsetof(VSE, vol_id), id);
      b.status(at + offsetof(VSE, vol_status), s, TYPE_VOLUME, deadlock ? "PB1001" : id, EXTERNAL_LABEL_SIZE);
    }
  }
  Response r = make_final(request, b.data(), b.size());
  // The lock the server granted.
  if (lock && r.size() >= HEADER) store_be16(r.data() + offsetof(MESSAGE_HEADER, lock_id), 99);
  out.push_back(std::move(r));
}

void st_query_lock(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  const auto what = static_cast<TYPE>(rq.u32(offsetof(QUERY_LOCK_REQUEST, type)));
  const bool drives = what == TYPE_DRIVE;
  const std::size_t entry = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
  const std::size_t listed = rq.count(offsetof(QUERY_LOCK_REQUEST, count));
  const std::size_t ids = offsetof(QUERY_LOCK_REQUEST, identifier);
  std::size_t n = 0;
  ResponseBody b = type_list(TYPE_NONE, what, std::max<std::size_t>(listed, 1), entry, n);
  // The two lock entries differ only in their identifier; the rest stands
  // at one distance from the lock id.
  static_assert(offsetof(DRV_LOCK_INFO, status) - offsetof(DRV_LOCK_INFO, lock_id) ==
                    offsetof(VOL_LOCK_INFO, status) - offsetof(VOL_LOCK_INFO, lock_id) &&
                offsetof(DRV_LOCK_INFO, user_id) - offsetof(DRV_LOCK_INFO, lock_id) ==
                    offsetof(VOL_LOCK_INFO, user_id) - offsetof(VOL_LOCK_INFO, lock_id));
  using L = DRV_LOCK_INFO;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = QUERY_ENTRIES + i * entry;
    const std::size_t info = at + (drives ? offsetof(DRV_LOCK_INFO, lock_id) : offsetof(VOL_LOCK_INFO, lock_id));
    if (drives) {
      uint8_t id[sizeof(DRIVEID)];
      rq.copy(ids + i * sizeof(DRIVEID), id, sizeof id);
      b.bytes(at + offsetof(DRV_LOCK_INFO, drive_id), id, sizeof id);
    } else {
      char id[EXTERNAL_LABEL_SIZE + 1] = {};
      if (listed > 0) rq.copy(ids + i * sizeof(VOLID), id, EXTERNAL_LABEL_SIZE);
      b.label(at + offsetof(VOL_LOCK_INFO, vol_id), listed > 0 ? id : "PB1000");
    }
    const auto from_lock_id = [](std::size_t field) { return field - offsetof(L, lock_id); };
    b.u16(info, 99);
    b.u32(info + from_lock_id(offsetof(L, lock_duration)), 9999);
    b.u32(info + from_lock_id(offsetof(L, lock_pending)), 9);
    char user[USERID_SIZE] = {};
    std::snprintf(user, sizeof user, "%s", drives ? "Vastrel" : "Dolvek");
    b.bytes(info + from_lock_id(offsetof(L, user_id)), user, sizeof user);
    b.i32(info + from_lock_id(offsetof(L, status)), drives ? STATUS_DRIVE_AVAILABLE : STATUS_VOLUME_AVAILABLE);
  }
  add_final(request, b, out);
}

// --- Everything else ------------------------------------------------------

void st_eject_enter(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  static_assert(offsetof(EJECT_REQUEST, cap_id) == offsetof(ENTER_REQUEST, cap_id) &&
                offsetof(EJECT_REQUEST, count) == offsetof(VENTER_REQUEST, count) &&
                offsetof(EJECT_REQUEST, volume_id) == offsetof(VENTER_REQUEST, volume_id) &&
                offsetof(EJECT_REQUEST, volume_id) == offsetof(EXT_EJECT_REQUEST, volume_range));
  uint8_t cap[sizeof(CAPID)];
  rq.copy(offsetof(EJECT_REQUEST, cap_id), cap, sizeof cap);
  const uint32_t options = request.extended_options();
  const bool eject = request.command() == COMMAND_EJECT;
  const bool plain_enter = !eject && (options & VIRTUAL) == 0;
  using B = EJECT_ENTER_RESPONSE_BODY;
  constexpr std::size_t list = offsetof(B, volume_status);
  // A plain enter reports the 42 cartridges found in the CAP.
  const std::size_t n = fit(plain_enter ? MAX_ID_COUNT : rq.count(offsetof(EJECT_REQUEST, count)), list, sizeof(VSE));
  ResponseBody b = new_body(list + sizeof(VSE) * n);
  b.status(0, STATUS_SUCCESS, TYPE_CAP, cap, sizeof cap);
  b.bytes(offsetof(B, cap_id), cap, sizeof cap);
  b.u16(offsetof(B, count), static_cast<uint32_t>(n));
  const std::size_t volumes = offsetof(EJECT_REQUEST, volume_id);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = list + sizeof(VSE) * i;
    char label[16] = {};
    if (plain_enter)
      std::snprintf(label, sizeof label, "SPE0%02d", static_cast<int>(i));
    else if (eject && (options & RANGE) != 0)
      rq.copy(volumes + sizeof(VOLRANGE) * i, label, EXTERNAL_LABEL_SIZE);  // the first volume of the range
    else
      rq.copy(volumes + sizeof(VOLID) * i, label, EXTERNAL_LABEL_SIZE);
    b.label(at + offsetof(VSE, vol_id), label);
    if (eject)
      b.status(at + offsetof(VSE, vol_status), STATUS_SUCCESS, TYPE_CAP, cap,
               sizeof cap);  // the CAP the volume went to
    else
      b.status(at + offsetof(VSE, vol_status), STATUS_SUCCESS, TYPE_VOLUME, label, EXTERNAL_LABEL_SIZE);
  }
  add_final(request, b, out);
}

// Identifier status elements behind `fixed` body bytes: the request's
// identifiers of `width` bytes at `ids_at`, each with `element`.
void st_id_elements(const RequestReader& rq, ResponseBody& b, std::size_t fixed, std::size_t n, std::size_t ids_at,
                    std::size_t width, STATUS element, TYPE what) {
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t id[sizeof(IDENTIFIER_SLOT)] = {};
    rq.copy(ids_at + i * width, id, width);
    const std::size_t at = fixed + sizeof(ISE) * i;
    b.bytes(at + offsetof(ISE, id), id, width);
    b.status(at + offsetof(ISE, id_status), element, what, id, width);
  }
}

// Volume status elements behind `fixed` body bytes, one for the first volume
// of each of the request's ranges at `ranges_at`.
void st_range_volumes(const RequestReader& rq, ResponseBody& b, std::size_t fixed, std::size_t n,
                      std::size_t ranges_at) {
  for (std::size_t i = 0; i < n; ++i) {
    char label[EXTERNAL_LABEL_SIZE + 1] = {};
    rq.copy(ranges_at + sizeof(VOLRANGE) * i + offsetof(VOLRANGE, start_vol_id), label, EXTERNAL_LABEL_SIZE);
    const std::size_t at = fixed + sizeof(VSE) * i;
    b.label(at + offsetof(VSE, vol_id), label);
    b.status(at + offsetof(VSE, vol_status), STATUS_SUCCESS, TYPE_VOLUME, label, EXTERNAL_LABEL_SIZE);
  }
}

// A request field copied into the response body.
struct st_echo {
  std::size_t from, to, size;  // size at most that of a 32-bit field; 0: unused
};

// A final response that echoes some request fields and then answers each
// identifier (or each volume range) the request lists.
struct st_listing {
  TYPE type;             // of the response status and of each identifier
  std::size_t count_at;  // the request's list count
  std::size_t fixed;     // body bytes in front of the list
  std::size_t count_to;  // the body's list count
  st_echo echoes[3];
  std::size_t list_at;              // the request's list
  std::size_t width;                // identifier width; 0: volume ranges, answered by their first volume
  STATUS element = STATUS_SUCCESS;  // status of each identifier
};

void st_listed(const Request& request, ResponseList& out, const st_listing& l, bool none = false) {
  RequestReader rq(request);
  const std::size_t n = none ? 0 : rq.count(l.count_at);
  ResponseBody b = new_body(l.fixed + (l.width == 0 ? sizeof(VSE) : sizeof(ISE)) * n);
  b.status(0, STATUS_SUCCESS, l.type);
  for (const st_echo& e : l.echoes) {
    uint8_t field[sizeof(uint32_t)] = {};
    rq.copy(e.from, field, e.size);
    b.bytes(e.to, field, e.size);
  }
  b.u16(l.count_to, static_cast<uint32_t>(n));
  if (l.width == 0)
    st_range_volumes(rq, b, l.fixed, n, l.list_at);
  else
    st_id_elements(rq, b, l.fixed, n, l.list_at, l.width, l.element, l.type);
  add_final(request, b, out);
}

void st_answer(const Request& request, ResponseList& out) {
  RequestReader rq(request);
  switch (request.command()) {
    case COMMAND_AUDIT: st_audit(request, out); return;
    case COMMAND_QUERY: answer_query(request, out); return;
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: st_lock_family(request, out); return;
    case COMMAND_QUERY_LOCK: st_query_lock(request, out); return;
    case COMMAND_EJECT:
    case COMMAND_ENTER: st_eject_enter(request, out); return;
    case COMMAND_CANCEL: {
      ResponseBody b = new_body(sizeof(CANCEL_RESPONSE_BODY));
      b.status(0, STATUS_SUCCESS, TYPE_KOSAN_REQUEST);
      b.u16(offsetof(CANCEL_RESPONSE_BODY, request), rq.u16(offsetof(CANCEL_REQUEST, message_id)));
      add_final(request, b, out);
      return;
    }
    case COMMAND_MOUNT:
    case COMMAND_DISMOUNT: {
      static_assert(offsetof(MOUNT_REQUEST, volume_id) == offsetof(DISMOUNT_REQUEST, volume_id));
      ResponseBody b = new_body(sizeof(MOUNT_RESPONSE_BODY));
      uint8_t vol[sizeof(VOLID)], drive[sizeof(DRIVEID)];
      rq.copy(offsetof(MOUNT_REQUEST, volume_id), vol, sizeof vol);
      rq.copy(request.command() == COMMAND_MOUNT ? offsetof(MOUNT_REQUEST, drive_id)
                                                 : offsetof(DISMOUNT_REQUEST, drive_id),
              drive, sizeof drive);
      b.status(0, STATUS_SUCCESS, TYPE_DRIVE, drive, sizeof drive);
      b.bytes(offsetof(MOUNT_RESPONSE_BODY, vol_id), vol, sizeof vol);
      b.bytes(offsetof(MOUNT_RESPONSE_BODY, drive_id), drive, sizeof drive);
      add_final(request, b, out);
      return;
    }
    case COMMAND_MOUNT_SCRATCH: {
      using B = MOUNT_SCRATCH_RESPONSE_BODY;
      ResponseBody b = new_body(sizeof(B));
      uint8_t drive[sizeof(DRIVEID)];
      rq.copy(offsetof(MOUNT_SCRATCH_REQUEST, drive_id), drive, sizeof drive);
      b.status(0, STATUS_SUCCESS, TYPE_DRIVE, drive, sizeof drive);
      b.u32(offsetof(B, pool_id), rq.u32(offsetof(MOUNT_SCRATCH_REQUEST, pool_id)));
      b.bytes(offsetof(B, drive_id), drive, sizeof drive);
      b.label(offsetof(B, vol_id), "PB9999");
      add_final(request, b, out);
      return;
    }
    case COMMAND_IDLE:
    case COMMAND_START: {
      ResponseBody b = new_body(RS);
      b.status(0, STATUS_SUCCESS, TYPE_STORAGE_SERVER);
      add_final(request, b, out);
      return;
    }
#define ST_ECHO(request_record, from, body_record, to) \
  st_echo { offsetof(request_record, from), offsetof(body_record, to), sizeof(body_record::to) }
    case COMMAND_DEFINE_POOL: {
      // The low and high water marks and the attributes are echoed.
      using Q = DEFINE_POOL_REQUEST;
      using B = DEFINE_POOL_RESPONSE_BODY;
      st_listed(request, out,
                {TYPE_POOL,
                 offsetof(Q, count),
                 offsetof(B, pool_status),
                 offsetof(B, count),
                 {ST_ECHO(Q, low_water_mark, B, low_water_mark), ST_ECHO(Q, high_water_mark, B, high_water_mark),
                  ST_ECHO(Q, pool_attributes, B, pool_attributes)},
                 offsetof(Q, pool_id),
                 sizeof(POOLID),
                 STATUS_POOL_LOW_WATER});
      return;
    }
    case COMMAND_DELETE_POOL: {
      using Q = DELETE_POOL_REQUEST;
      using B = DELETE_POOL_RESPONSE_BODY;
      st_listed(request, out,
                {TYPE_POOL,
                 offsetof(Q, count),
                 offsetof(B, pool_status),
                 offsetof(B, count),
                 {},
                 offsetof(Q, pool_id),
                 sizeof(POOLID)});
      return;
    }
    case COMMAND_SET_CAP: {
      using Q = SET_CAP_REQUEST;
      using B = SET_CAP_RESPONSE_BODY;
      st_listed(request, out,
                {TYPE_CAP,
                 offsetof(Q, count),
                 offsetof(B, cap_status),
                 offsetof(B, count),
                 {ST_ECHO(Q, cap_priority, B, cap_priority), ST_ECHO(Q, cap_mode, B, cap_mode)},
                 offsetof(Q, cap_id),
                 sizeof(CAPID)});
      return;
    }
    case COMMAND_SET_CLEAN: {
      using Q = SET_CLEAN_REQUEST;
      using B = SET_CLEAN_RESPONSE_BODY;
      st_listed(request, out,
                {TYPE_VOLUME,
                 offsetof(Q, count),
                 offsetof(B, volume_status),
                 offsetof(B, count),
                 {ST_ECHO(Q, max_use, B, max_use)},
                 offsetof(Q, vol_range),
                 0});
      return;
    }
    case COMMAND_SET_SCRATCH: {
      using Q = SET_SCRATCH_REQUEST;
      using B = SET_SCRATCH_RESPONSE_BODY;
      st_listed(request, out,
                {TYPE_POOL,
                 offsetof(Q, count),
                 offsetof(B, volume_status),
                 offsetof(B, count),
                 {ST_ECHO(Q, pool_id, B, pool_id)},
                 offsetof(Q, vol_range),
                 0});
      return;
    }
    case COMMAND_VARY: {
      using Q = VARY_REQUEST;
      using B = VARY_RESPONSE_BODY;
      const auto what = static_cast<TYPE>(rq.u32(offsetof(Q, type)));
      std::size_t width = 0;
      switch (what) {
        case TYPE_ACS: width = sizeof(ACS); break;
        case TYPE_CAP: width = sizeof(CAPID); break;
        case TYPE_DRIVE: width = sizeof(DRIVEID); break;
        case TYPE_LSM: width = sizeof(LSMID); break;
        case TYPE_PORT: width = sizeof(PORTID); break;
        default: break;
      }
      // The state and the type are echoed; a type without identifiers lists none.
      st_listed(request, out,
                {what,
                 offsetof(Q, count),
                 offsetof(B, id_status),
                 offsetof(B, count),
                 {ST_ECHO(Q, state, B, state), ST_ECHO(Q, type, B, type)},
                 offsetof(Q, identifier),
                 width},
                width == 0);
      return;
    }
#undef ST_ECHO
    default: out.push_back(make_status_final(request, STATUS_SUCCESS, TYPE_NONE)); return;
  }
}

class CheckProfile final : public Profile {
 public:
  const char* name() const override { return "check"; }
  void answer(const Request& request, ResponseList& responses) override { check_profile_answer(request, responses); }
};

}  // namespace

void check_profile_answer(const Request& request, ResponseList& responses) {
  Response ack = make_acknowledge(request);
  constexpr std::size_t message_id = HEADER + offsetof(ACKNOWLEDGE_RESPONSE, message_id);
  if (ack.size() >= message_id + sizeof(MESSAGE_ID)) store_be16(ack.data() + message_id, CHECK_MESSAGE_ID);
  responses.push_back(std::move(ack));
  st_answer(request, responses);
}

std::unique_ptr<Profile> make_check_profile() { return std::make_unique<CheckProfile>(); }

}  // namespace ssisim
