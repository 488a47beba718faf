// The library profile's settings and state changes: scratch volumes,
// cleaning cartridges, pools, CAP settings, vary, idle, start, cancel and
// audit.
#include "library_profile.h"

#include <algorithm>

namespace ssisim::library {

// Marks the volumes of the requested ranges as scratch in the given pool, or with RESET takes the
// mark away. The pool is judged once for the whole request. After that each volume's outcome goes
// into its own element, and the overall status stays success even when elements carry errors.
void LibraryProfile::set_scratch(const Request& r, ResponseList& out) {
  auto body = request_body<SET_SCRATCH_REQUEST>(r);
  const bool reset = (r.extended_options() & RESET) != 0;
  const POOL pool = body.pool_id;
  // The fixed part stops where the element array begins. The pool is echoed into it before any
  // check, so the error responses carry it too.
  Body fixed(offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
  POOLID pid{};
  pid.pool = pool;
  fixed.bytes(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), &pid, sizeof pid);
  std::vector<std::vector<uint8_t>> elements;
  // A pool outside 0 to MAX_POOL_ID, or one that is not defined, refuses the whole request with no
  // volume elements. RESET skips both checks because it does not use the pool number of the
  // request.
  if (!reset && (pool < 0 || pool > MAX_POOL_ID)) {
    fixed.status(0, STATUS_INVALID_POOL, TYPE_POOL, &pid, sizeof pid);
    return emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }
  if (!reset && model_.pools.count(pool) == 0) {
    fixed.status(0, STATUS_POOL_NOT_FOUND, TYPE_POOL, &pid, sizeof pid);
    return emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }
  // Adds an element for a status that each_range_volume hands in; no volume is changed here.
  auto refused = [&](const VOLID& first, STATUS s) { elements.push_back(volume_element(first, s)); };
  auto update = [&](const std::string& label) {
    // A label without an entry would give a null pointer here, so each_range_volume must pass only
    // labels that exist. The entry is taken through edit, not a plain lookup, because it is about
    // to change.
    Volume& v = *model_.volumes.edit(label);
    // The first failure is kept, since each later check runs only while e is still success. A
    // cleaning cartridge is refused in both directions, while a volume in a drive may lose the
    // scratch mark but not gain it.
    STATUS e = lock_check(v.lock, r.lock_id(), false);
    if (e == STATUS_SUCCESS && v.cleaning) e = STATUS_INCORRECT_ATTRIBUTE;
    if (e == STATUS_SUCCESS && !reset && v.in_drive) e = STATUS_VOLUME_IN_DRIVE;
    if (e == STATUS_SUCCESS) {
      // Mark and pool change together: a request for pool 5 leaves scratch true and pool 5, and
      // RESET leaves scratch false and pool 0 whatever pool was named.
      v.scratch = !reset;
      v.pool = reset ? 0 : pool;
    }
    elements.push_back(volume_element(volid_of(label), e));
  };
  each_range_volume(model_, body.vol_range, bounded_count(body.count), update, refused);
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Turns volumes into cleaning cartridges with a use limit, or back into ordinary ones with RESET.
// It walks the ranges as set_scratch does, with one status element per outcome and an overall
// status of success.
void LibraryProfile::set_clean(const Request& r, ResponseList& out) {
  auto body = request_body<SET_CLEAN_REQUEST>(r);
  const bool reset = (r.extended_options() & RESET) != 0;
  Body fixed(offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.u16(offsetof(SET_CLEAN_RESPONSE_BODY, max_use), body.max_use);
  std::vector<std::vector<uint8_t>> elements;
  auto refused = [&](const VOLID& first, STATUS s) { elements.push_back(volume_element(first, s)); };
  auto update = [&](const std::string& label) {
    Volume& v = *model_.volumes.edit(label);
    const MediaType* m = model_.find_media(v.media);
    STATUS e = lock_check(v.lock, r.lock_id(), false);
    // The counterpart of the cleaning check in set_scratch: together they keep a volume from
    // becoming both scratch and cleaning through these two commands.
    if (e == STATUS_SUCCESS && v.scratch) e = STATUS_INCORRECT_ATTRIBUTE;
    // The media type limits the change: one that never cleans cannot be made a cleaning cartridge,
    // and one that always cleans cannot stop being one. A media type the model does not know
    // passes both checks.
    if (e == STATUS_SUCCESS && !reset && m != nullptr && m->clean == CLN_CART_NEVER) e = STATUS_INCORRECT_ATTRIBUTE;
    if (e == STATUS_SUCCESS && reset && m != nullptr && m->clean == CLN_CART_ALWAYS) e = STATUS_INCORRECT_ATTRIBUTE;
    if (e == STATUS_SUCCESS) {
      if (reset) {
        v.cleaning = false;
        v.max_use = v.cur_use = 0;
      } else {
        // The use counter restarts only when the volume becomes a cleaning cartridge. One that
        // already is, with 3 uses and a limit of 10, keeps its 3 uses when the limit is set to 20.
        if (!v.cleaning) v.cur_use = 0;
        v.cleaning = true;
        v.max_use = body.max_use;
      }
    }
    elements.push_back(volume_element(volid_of(label), e));
  };
  each_range_volume(model_, body.vol_range, bounded_count(body.count), update, refused);
  emit_list(r, out, fixed, offsetof(SET_CLEAN_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Creates pools or redefines existing ones, all with the same water marks and attributes. Those
// shared values are judged once, before the loop, and each pool number is then judged by itself.
void LibraryProfile::define_pool(const Request& r, ResponseList& out) {
  auto body = request_body<DEFINE_POOL_REQUEST>(r);
  const uint32_t low = body.low_water_mark, high = body.high_water_mark, attributes = body.pool_attributes;
  Body fixed(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status));
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark), low);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, high_water_mark), high);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_attributes), attributes);
  std::vector<std::vector<uint8_t>> elements;
  STATUS whole = STATUS_SUCCESS;
  // A bad shared value becomes the status of every element, so no pool is stored. Low 50 with high
  // 40 is refused, while equal marks pass.
  if (low > high) whole = STATUS_INVALID_VALUE;
  else if (attributes != 0 && attributes != POOL_ATTRIBUTE_OVERFLOW) whole = STATUS_INCORRECT_ATTRIBUTE;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    POOLID pid = body.pool_id[i];
    const POOL p = pid.pool;
    STATUS e = whole;
    if (e == STATUS_SUCCESS && (p < 0 || p > MAX_POOL_ID)) e = STATUS_INVALID_POOL;
    // The limit counts only for a pool that would be new, so an existing one can still be
    // redefined when the table is full.
    if (e == STATUS_SUCCESS && model_.pools.count(p) == 0 && model_.pools.size() >= MAX_COMPONENTS)
      e = STATUS_LIBRARY_FAILURE;
    // Replaces the whole entry, so an existing pool keeps nothing of its former marks or
    // attributes.
    if (e == STATUS_SUCCESS) model_.pools.put(p, Pool{p, low, high, attributes});
    elements.push_back(id_element(&pid, sizeof pid, e, TYPE_POOL));
  }
  fixed.status(0, whole, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(DEFINE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Deletes each listed pool that is empty, and answers with one status per pool. A refusal does not
// end the loop.
void LibraryProfile::delete_pool(const Request& r, ResponseList& out) {
  auto body = request_body<DELETE_POOL_REQUEST>(r);
  Body fixed(offsetof(DELETE_POOL_RESPONSE_BODY, pool_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  std::vector<std::vector<uint8_t>> elements;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    POOLID pid = body.pool_id[i];
    const POOL p = pid.pool;
    STATUS e = STATUS_SUCCESS;
    // The pool is erased only in the last branch, after every refusal has been ruled out. Pool 0
    // has to stay because set_scratch puts volumes there on RESET without looking whether it
    // exists. A pool that still has volumes stays too, or they would name a pool that is gone.
    if (p < 0 || p > MAX_POOL_ID) e = STATUS_INVALID_POOL;
    else if (model_.pools.count(p) == 0) e = STATUS_POOL_NOT_FOUND;
    else if (p == 0) e = STATUS_INVALID_POOL;  // the common pool stays
    else if (model_.pool_volume_count(p) != 0) e = STATUS_POOL_NOT_EMPTY;
    else model_.pools.erase(p);
    elements.push_back(id_element(&pid, sizeof pid, e, TYPE_POOL));
  }
  emit_list(r, out, fixed, offsetof(DELETE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Applies one priority and one mode to each listed CAP. Either value can be the "same" constant,
// which leaves that setting as it is.
void LibraryProfile::set_cap(const Request& r, ResponseList& out) {
  auto body = request_body<SET_CAP_REQUEST>(r);
  const CAP_PRIORITY priority = body.cap_priority;
  const CAP_MODE mode = body.cap_mode;
  Body fixed(offsetof(SET_CAP_RESPONSE_BODY, cap_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i8(offsetof(SET_CAP_RESPONSE_BODY, cap_priority), priority);
  fixed.i32(offsetof(SET_CAP_RESPONSE_BODY, cap_mode), mode);
  std::vector<std::vector<uint8_t>> elements;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    const CAPID id = body.cap_id[i];
    STATUS e = STATUS_SUCCESS;
    auto it = model_.caps.find(key_of(id));
    // The iterator from the lookup is used only after the test against end, so the order of these
    // branches matters. A CAP whose waiting list is not empty cannot change its mode, but it
    // accepts a new priority when the mode is CAP_MODE_SAME or the one it already has.
    if (id.cap < 0 || id.lsm_id.lsm < 0 || id.lsm_id.acs < 0) e = STATUS_INVALID_CAP;
    else if (it == model_.caps.end()) e = STATUS_CAP_NOT_IN_LIBRARY;
    else if (priority != SAME_PRIORITY && (priority < NO_PRIORITY || priority > MAX_PRIORITY)) e = STATUS_INVALID_VALUE;
    else if (mode != CAP_MODE_SAME && mode != CAP_MODE_AUTOMATIC && mode != CAP_MODE_MANUAL)
      e = STATUS_INCORRECT_CAP_MODE;
    else if (mode != CAP_MODE_SAME && mode != it->second.mode && !it->second.waiting.empty())
      e = STATUS_CAP_IN_USE;
    else {
      // The entry is opened for editing only once nothing can be refused any more, so a refused
      // CAP keeps both settings, even if just one of the values was bad.
      Cap& c = *model_.caps.edit(key_of(id));
      if (priority != SAME_PRIORITY) c.priority = priority;
      if (mode != CAP_MODE_SAME) c.mode = mode;
    }
    elements.push_back(id_element(&id, sizeof id, e, TYPE_CAP));
  }
  emit_list(r, out, fixed, offsetof(SET_CAP_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Changes the state of the listed ACSs, LSMs, CAPs, drives or ports. One type holds for the whole
// request and selects which identifier array is read.
void LibraryProfile::vary(const Request& r, ResponseList& out) {
  auto body = request_body<VARY_REQUEST>(r);
  const STATE state = body.state;
  const TYPE type = body.type;
  Body fixed(offsetof(VARY_RESPONSE_BODY, id_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, state), state);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, type), type);
  std::vector<std::vector<uint8_t>> elements;
  const bool device_state = state == STATE_ONLINE || state == STATE_OFFLINE || state == STATE_DIAGNOSTIC;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    // Starts each element afresh. A state other than online, offline or diagnostic is passed on as
    // the element's error, not as the status of the whole response.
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
        DRIVEID id = body.identifier.drive_id[i];
        Drive* d = find_drive(id);
        // Drives are handled here because they have a lock to respect. A missing drive takes
        // precedence over an invalid state, and the lock is looked at only when the state is
        // valid; its result then becomes the element's status.
        if (d == nullptr) e = STATUS_DRIVE_NOT_IN_LIBRARY;
        else if (e == STATUS_SUCCESS && (e = lock_check(d->lock, r.lock_id(), true)) == STATUS_SUCCESS)
          d->state = state;
        elements.push_back(id_element(&id, sizeof id, e, TYPE_DRIVE));
        break;
      }
      case TYPE_PORT:
        // A port has no diagnostic state.
        if (e == STATUS_SUCCESS && state == STATE_DIAGNOSTIC) e = STATUS_INVALID_STATE;
        elements.push_back(
            st_vary_in(model_.ports, body.identifier.port_id[i], e, STATUS_PORT_NOT_IN_LIBRARY, state, type));
        break;
      default: {
        // An unknown type is met at the first identifier, before any element exists, so a plain
        // status response replaces the list.
        out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
        return;
      }
    }
  }
  emit_list(r, out, fixed, offsetof(VARY_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
}

// Takes the server out of the run state. Without FORCE it becomes idle-pending while timed_ still
// holds requests, and idle at once when there are none.
void LibraryProfile::idle(const Request& r, ResponseList& out) {
  const bool force = (r.message_options() & FORCE) != 0;
  // A server that is not running changes state only with FORCE, which turns idle-pending into
  // idle. Without it, a repeated command leaves the state alone and still answers success.
  if (model_.server_state == STATE_RUN)
    model_.server_state = (!force && !timed_.empty()) ? STATE_IDLE_PENDING : STATE_IDLE;
  else if (force)
    model_.server_state = STATE_IDLE;
  IDLE_RESPONSE_BODY b{};
  put_response_status(reinterpret_cast<uint8_t*>(&b), STATUS_SUCCESS, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

// Sets the run state whatever the state was, so it also calls off a pending idle.
void LibraryProfile::start_server(const Request& r, ResponseList& out) {
  model_.server_state = STATE_RUN;
  START_RESPONSE_BODY b{};
  put_response_status(reinterpret_cast<uint8_t*>(&b), STATUS_SUCCESS, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

// Cancels one request by its message id. A request found in timed_ gets its own final response
// with STATUS_CANCELLED, apart from the answer to the cancel command. If it is not there, the lock
// requests are tried.
void LibraryProfile::cancel(const Request& r, ResponseList& out) {
  auto body = request_body<CANCEL_REQUEST>(r);
  const MESSAGE_ID target = body.message_id;
  CANCEL_RESPONSE_BODY b{};
  b.request = target;
  STATUS s = STATUS_MESSAGE_NOT_FOUND;
  for (auto it = timed_.begin(); it != timed_.end(); ++it) {
    if (it->message_id != target) continue;
    // The entry supplies the request that the cancelled response answers, so the response is built
    // before the entry is erased.
    Request cancelled = it->request();
    ready_.push_back(Deferred{target, make_status_final(cancelled, STATUS_CANCELLED, TYPE_NONE)});
    timed_.erase(it);
    s = STATUS_SUCCESS;
    // The last timed request may be what a pending idle was waiting for, so the move to idle is
    // completed here. The loop must end afterwards, because the erase has invalidated the
    // iterator.
    if (timed_.empty() && model_.server_state == STATE_IDLE_PENDING) set_server_state(STATE_IDLE);
    break;
  }
  // Locks already granted to a waiting request stay with its lock id.
  if (s != STATUS_SUCCESS && locks_.cancel_request(target)) s = STATUS_SUCCESS;
  put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), s, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

// Builds the fixed part of a response about a CAP, which is named both in the status and in the
// cap_id field. The audit resizes it for its intermediate responses.
Body LibraryProfile::st_cap_fixed(STATUS s, const CAPID& cap) {
  Body b(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
  b.status(0, s, TYPE_CAP, &cap, sizeof cap);
  b.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &cap, sizeof cap);
  return b;
}

// Audits parts of the library. Each valid identifier adds a test to areas, the volumes whose home
// cell passes a test go out in intermediate responses, and the final response holds one status per
// identifier.
void LibraryProfile::audit(const Request& r, ResponseList& out) {
  auto body = request_body<AUDIT_REQUEST>(r);
  const TYPE type = body.type;
  CAPID cap_id = body.cap_id;
  STATUS s = STATUS_SUCCESS;
  // Without a usable CAP the audit ends here with the status from resolve_cap and no elements.
  // Otherwise the responses carry the id of the CAP that was found, which replaces the one in the
  // request.
  Cap* cap = resolve_cap(model_, cap_id, false, s);
  Body fixed(offsetof(AUDIT_RESPONSE_BODY, list));
  fixed.i32(offsetof(AUDIT_RESPONSE_BODY, type), type);
  if (cap != nullptr) cap_id = cap->id;
  fixed.bytes(offsetof(AUDIT_RESPONSE_BODY, cap_id), &cap_id, sizeof cap_id);
  std::vector<std::vector<uint8_t>> elements;
  if (cap == nullptr) {
    fixed.status(0, s, TYPE_CAP, &cap_id, sizeof cap_id);
    return emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT), elements, MAX_ID_COUNT);
  }
  // Which cells the audit covers.
  std::vector<std::function<bool(const CELLID&)>> areas;
  const std::size_t n = bounded_count(body.count);
  std::size_t element_size = sizeof(IDENTIFIER_STATUS_ELEMENT);
  for (std::size_t i = 0; i < n; ++i) {
    STATUS e = STATUS_SUCCESS;
    switch (type) {
      case TYPE_ACS: {
        ACS id = body.identifier.acs_id[i];
        // Only an online ACS adds an area. Its id is captured by value because the test runs after
        // this block, and its id, are gone.
        if (find_acs(model_, id) == nullptr) e = STATUS_ACS_NOT_IN_LIBRARY;
        else if (find_acs(model_, id)->state != STATE_ONLINE) e = STATUS_ACS_OFFLINE;
        else areas.push_back([id](const CELLID& c) { return c.panel_id.lsm_id.acs == id; });
        elements.push_back(id_element(&id, sizeof id, e, TYPE_ACS));
        break;
      }
      case TYPE_LSM: {
        LSMID id = body.identifier.lsm_id[i];
        e = lsm_usable(model_, id);
        if (e == STATUS_SUCCESS)
          areas.push_back([id](const CELLID& c) { return key_of(c.panel_id.lsm_id) == key_of(id); });
        elements.push_back(id_element(&id, sizeof id, e, TYPE_LSM));
        break;
      }
      case TYPE_PANEL: {
        PANELID id = body.identifier.panel_id[i];
        e = lsm_usable(model_, id.lsm_id);
        if (e == STATUS_SUCCESS && model_.panels.count(key_of(id)) == 0) e = STATUS_INVALID_PANEL;
        if (e == STATUS_SUCCESS) areas.push_back([id](const CELLID& c) { return key_of(c.panel_id) == key_of(id); });
        elements.push_back(id_element(&id, sizeof id, e, TYPE_PANEL));
        break;
      }
      case TYPE_SUBPANEL: {
        SUBPANELID id = body.identifier.subpanel_id[i];
        // Subpanel elements have their own layout, so emit_list must be told their size in place
        // of the usual one.
        element_size = sizeof(SUBPANEL_STATUS_ELEMENT);
        e = lsm_usable(model_, id.panel_id.lsm_id);
        auto p = model_.panels.find(key_of(id.panel_id));
        if (e == STATUS_SUCCESS && p == model_.panels.end()) e = STATUS_INVALID_PANEL;
        // Both ends of a range are included: in a panel of 10 rows the last valid end_row is 9.
        // The panel iterator is read only when e is still success, which means the panel was
        // found.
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
      case TYPE_STORAGE_SERVER: break;
      default: {
        out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type));
        return;
      }
    }
  }
  // One test that accepts every cell. It is added after the loop, so an audit of the whole server
  // needs no identifiers.
  if (type == TYPE_STORAGE_SERVER) areas.push_back([](const CELLID&) { return true; });
  // The volumes found, reported in intermediate responses as the robot
  // goes through the cells.
  std::vector<std::vector<uint8_t>> found;
  // A volume is matched by its home cell, even if it is in a drive. The break reports it once when
  // areas overlap, such as an LSM and one of its panels.
  for (const auto& [label, v] : model_.volumes)
    for (const auto& in : areas)
      if (in(v.home)) {
        VOLID vol = volid_of(label);
        found.push_back(volume_element(vol, STATUS_VOLUME_FOUND));
        break;
      }
  // Sends the volumes in groups of at most MAX_ID_COUNT: with a limit of 42, 100 volumes would go
  // out as 42, 42 and 16. With none found, no intermediate response is sent.
  for (std::size_t i = 0; i < found.size(); i += MAX_ID_COUNT) {
    std::size_t k = std::min<std::size_t>(MAX_ID_COUNT, found.size() - i);
    Body b = st_cap_fixed(STATUS_SUCCESS, cap_id);
    b.resize(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * k);
    b.u16(offsetof(AUDIT_INT_RESPONSE_BODY, count), static_cast<uint32_t>(k));
    for (std::size_t j = 0; j < k; ++j) b.bytes(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * j, found[i + j].data(), sizeof(VOLUME_STATUS_ELEMENT));
    out.push_back(make_intermediate(r, b.data(), b.size()));
  }
  // The overall status is success even when some identifiers were refused; their elements tell
  // which.
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), element_size, elements, MAX_ID_COUNT);
}

}  // namespace ssisim::library
