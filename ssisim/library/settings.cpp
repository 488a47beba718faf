// The library's settings and state changes: scratch volumes, cleaning
// cartridges, pools, CAP settings, vary, idle, start and audit.
#include <algorithm>
#include <functional>

#include "library/commands.h"
#include "library/requests.h"
#include "library/rules.h"

namespace ssisim::library {

// A bad pool refuses the whole request before a volume is touched. After that each volume gets its
// own status, so some may change while others are refused. A reset ignores the pool id when
// checking, though the answer still carries it.
SetScratchResult set_scratch(Model& model, const SET_SCRATCH_REQUEST& body, const Asked& asked) {
  const bool reset = (asked.extended & RESET) != 0;
  SetScratchResult result;
  result.pool = body.pool_id;
  const POOL pool = result.pool;
  if (!reset && (pool < 0 || pool > MAX_POOL_ID)) return SetScratchResult{STATUS_INVALID_POOL, TYPE_POOL, pool, {}};
  if (!reset && model.pools.count(pool) == 0) return SetScratchResult{STATUS_POOL_NOT_FOUND, TYPE_POOL, pool, {}};
  auto refused = [&](const VOLID& first, STATUS s) { result.volumes.push_back({first, s}); };
  auto update = [&](const std::string& label) {
    // The label was just read from model.volumes, so the entry exists. range_labels has already
    // copied the labels of the range, so editing here does not disturb its walk.
    Volume& v = *model.volumes.edit(label);
    STATUS e = lock_check(v.lock, asked.lock_id, false);
    if (e == STATUS_SUCCESS && v.cleaning) e = STATUS_INCORRECT_ATTRIBUTE;
    // A volume in a drive cannot become scratch, but it can lose that status, as a reset skips
    // this test.
    if (e == STATUS_SUCCESS && !reset && v.in_drive) e = STATUS_VOLUME_IN_DRIVE;
    if (e == STATUS_SUCCESS) {
      v.scratch = !reset;
      // Volumes that leave scratch go back to pool 0, the common pool, which delete_pool refuses
      // to remove.
      v.pool = reset ? 0 : pool;
    }
    result.volumes.push_back({volid_of(label), e});
  };
  each_range_volume(model, body.vol_range, bounded_count(body.count), update, refused);
  return result;
}

// Works per volume like set_scratch. Each of the two commands refuses what the other has set,
// scratch here and cleaning there, so neither makes a volume both at once.
SetCleanResult set_clean(Model& model, const SET_CLEAN_REQUEST& body, const Asked& asked) {
  const bool reset = (asked.extended & RESET) != 0;
  SetCleanResult result;
  result.max_use = body.max_use;
  auto refused = [&](const VOLID& first, STATUS s) { result.volumes.push_back({first, s}); };
  auto update = [&](const std::string& label) {
    Volume& v = *model.volumes.edit(label);
    const MediaType* m = model.find_media(v.media);
    STATUS e = lock_check(v.lock, asked.lock_id, false);
    if (e == STATUS_SUCCESS && v.scratch) e = STATUS_INCORRECT_ATTRIBUTE;
    // The media type limits both directions: one that is never for cleaning cannot be set, and one
    // that is always for cleaning cannot be reset. A volume whose media is not in the model passes
    // both tests.
    if (e == STATUS_SUCCESS && !reset && m != nullptr && m->clean == CLN_CART_NEVER) e = STATUS_INCORRECT_ATTRIBUTE;
    if (e == STATUS_SUCCESS && reset && m != nullptr && m->clean == CLN_CART_ALWAYS) e = STATUS_INCORRECT_ATTRIBUTE;
    if (e == STATUS_SUCCESS) {
      if (reset) {
        v.cleaning = false;
        v.max_use = v.cur_use = 0;
      } else {
        // Uses are cleared only when the volume becomes a cleaning cartridge. One with 12 uses of
        // 50 that is set again with a maximum of 100 stands at 12 of 100.
        if (!v.cleaning) v.cur_use = 0;
        v.cleaning = true;
        v.max_use = body.max_use;
      }
    }
    result.volumes.push_back({volid_of(label), e});
  };
  each_range_volume(model, body.vol_range, bounded_count(body.count), update, refused);
  return result;
}

// The water marks and attributes apply to all the pools named, so they are checked once and each
// pool starts from that status. With low 10 and high 5, each pool is answered with an invalid
// value and none is stored. Equal marks are accepted.
DefinePoolResult define_pool(Model& model, const DEFINE_POOL_REQUEST& body) {
  DefinePoolResult result;
  const uint32_t low = body.low_water_mark, high = body.high_water_mark, attributes = body.pool_attributes;
  result.low_water_mark = low;
  result.high_water_mark = high;
  result.attributes = attributes;
  if (low > high)
    result.status = STATUS_INVALID_VALUE;
  else if (attributes != 0 && attributes != POOL_ATTRIBUTE_OVERFLOW)
    result.status = STATUS_INCORRECT_ATTRIBUTE;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    POOLID pid = body.pool_id[i];
    const POOL p = pid.pool;
    STATUS e = result.status;
    if (e == STATUS_SUCCESS && (p < 0 || p > MAX_POOL_ID)) e = STATUS_INVALID_POOL;
    // The limit holds back new pools only: a pool already defined can take new marks and
    // attributes when the table is full. Pools added earlier in the same request count towards it.
    if (e == STATUS_SUCCESS && model.pools.count(p) == 0 && model.pools.size() >= MAX_COMPONENTS)
      e = STATUS_LIBRARY_FAILURE;
    if (e == STATUS_SUCCESS) model.pools.put(p, Pool{p, low, high, attributes});
    result.pools.push_back({pid, e, TYPE_POOL});
  }
  return result;
}

// Pools are handled one after another against the current model, so an id named twice is deleted
// the first time and not found the second.
DeletePoolResult delete_pool(Model& model, const DELETE_POOL_REQUEST& body) {
  DeletePoolResult result;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    POOLID pid = body.pool_id[i];
    const POOL p = pid.pool;
    STATUS e = STATUS_SUCCESS;
    // The checks in the order the server makes them: an id out of range,
    // then one not defined, then the common pool, which stays.
    if (p < 0 || p > MAX_POOL_ID)
      e = STATUS_INVALID_POOL;  // NOLINT(bugprone-branch-clone)
    else if (model.pools.count(p) == 0)
      e = STATUS_POOL_NOT_FOUND;
    else if (p == 0)
      e = STATUS_INVALID_POOL;
    else if (model.pool_volume_count(p) != 0)
      e = STATUS_POOL_NOT_EMPTY;
    else
      model.pools.erase(p);
    result.pools.push_back({pid, e, TYPE_POOL});
  }
  return result;
}

// Priority and mode are the same for all the CAPs named but are checked inside the loop, after the
// CAP itself. A missing CAP is therefore reported as missing even when the priority is also out of
// range.
SetCapResult set_cap(Model& model, const SET_CAP_REQUEST& body) {
  SetCapResult result;
  result.priority = body.cap_priority;
  result.mode = body.cap_mode;
  const CAP_PRIORITY priority = result.priority;
  const CAP_MODE mode = result.mode;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    const CAPID id = body.cap_id[i];
    STATUS e = STATUS_SUCCESS;
    auto it = model.caps.find(key_of(id));
    // The lookup above may have found nothing; its iterator is read only in the branches after the
    // test against end().
    if (id.cap < 0 || id.lsm_id.lsm < 0 || id.lsm_id.acs < 0)
      e = STATUS_INVALID_CAP;
    else if (it == model.caps.end())
      e = STATUS_CAP_NOT_IN_LIBRARY;
    else if (priority != SAME_PRIORITY && (priority < NO_PRIORITY || priority > MAX_PRIORITY))
      e = STATUS_INVALID_VALUE;
    else if (mode != CAP_MODE_SAME && mode != CAP_MODE_AUTOMATIC && mode != CAP_MODE_MANUAL)
      e = STATUS_INCORRECT_CAP_MODE;
    else if (mode != CAP_MODE_SAME && mode != it->second.mode && !it->second.waiting.empty())
      e = STATUS_CAP_IN_USE;
    else {
      // Reached once both values have passed, so a CAP does not take the new priority and then
      // refuse the mode. Cartridges waiting in a CAP block a change of mode only; its priority can
      // still be set, and so can the mode it already has.
      Cap& c = *model.caps.edit(key_of(id));
      if (priority != SAME_PRIORITY) c.priority = priority;
      if (mode != CAP_MODE_SAME) c.mode = mode;
    }
    result.caps.push_back({id, e, TYPE_CAP});
  }
  return result;
}

namespace {

// Varies the component `id` of `components` to `state` unless `e`, the
// status so far, already refuses it.
template <typename Components, typename Id>
IdOutcome vary_in(Components& components, Id id, STATUS e, STATUS missing, STATE state, TYPE type) {
  // A missing component outranks an earlier refusal: an invalid state for an unknown id is
  // answered as not in the library.
  auto* entry = components.edit(key_of(id));
  if (entry == nullptr)
    e = missing;
  else if (e == STATUS_SUCCESS)
    entry->state = state;
  return IdOutcome{id, e, type};
}

}  // namespace

// A state that devices cannot take does not end the request; each component is still looked up and
// answered on its own. An unknown type does end it, at the first component, before a state has
// changed.
VaryResult vary(Model& model, const VARY_REQUEST& body, const Asked& asked) {
  VaryResult result;
  result.state = body.state;
  result.type = body.type;
  const STATE state = result.state;
  const TYPE type = result.type;
  const bool device_state = state == STATE_ONLINE || state == STATE_OFFLINE || state == STATE_DIAGNOSTIC;
  for (std::size_t i = 0; i < bounded_count(body.count); ++i) {
    STATUS e = device_state ? STATUS_SUCCESS : STATUS_INVALID_STATE;
    switch (type) {
      case TYPE_ACS:
        result.components.push_back(
            vary_in(model.acss, body.identifier.acs_id[i], e, STATUS_ACS_NOT_IN_LIBRARY, state, type));
        break;
      case TYPE_LSM:
        result.components.push_back(
            vary_in(model.lsms, body.identifier.lsm_id[i], e, STATUS_LSM_NOT_IN_LIBRARY, state, type));
        break;
      case TYPE_CAP:
        result.components.push_back(
            vary_in(model.caps, body.identifier.cap_id[i], e, STATUS_CAP_NOT_IN_LIBRARY, state, type));
        break;
      case TYPE_DRIVE: {
        DRIVEID id = body.identifier.drive_id[i];
        // Drives do not go through vary_in because they can be locked: the request must carry the
        // lock id of a locked drive to change its state.
        Drive* d = model.drives.edit(key_of(id));
        if (d == nullptr)
          e = STATUS_DRIVE_NOT_IN_LIBRARY;
        else if (e == STATUS_SUCCESS && (e = lock_check(d->lock, asked.lock_id, true)) == STATUS_SUCCESS)
          d->state = state;
        result.components.push_back({id, e, TYPE_DRIVE});
        break;
      }
      case TYPE_PORT:
        // A port has no diagnostic state.
        if (e == STATUS_SUCCESS && state == STATE_DIAGNOSTIC) e = STATUS_INVALID_STATE;
        result.components.push_back(
            vary_in(model.ports, body.identifier.port_id[i], e, STATUS_PORT_NOT_IN_LIBRARY, state, type));
        break;
      default: result.invalid_type = true; return result;
    }
  }
  return result;
}

// A running server goes idle at once, or to idle-pending when timed requests are outstanding and
// the request is not forced. If it is not running, only a forced request changes its state, so
// repeating a plain idle leaves a pending one pending.
StatusResult idle(Model& model, const Asked& asked, bool timed_pending) {
  const bool force = (asked.options & FORCE) != 0;
  if (model.server_state == STATE_RUN)
    model.server_state = (!force && timed_pending) ? STATE_IDLE_PENDING : STATE_IDLE;
  else if (force)
    model.server_state = STATE_IDLE;
  return StatusResult{STATUS_SUCCESS};
}

// Accepts whatever state the server is in, so it also calls off a pending idle.
StatusResult start(Model& model) {
  model.server_state = STATE_RUN;
  return StatusResult{STATUS_SUCCESS};
}

// Works in three steps: settle the CAP, turn each component that passes its checks into a test on
// cells, then list the volumes whose home cell passes one of the tests. A refused component adds
// no test, and the others are still audited. Without a CAP the audit ends before its components
// are looked at.
AuditResult audit(Model& model, const AUDIT_REQUEST& body) {
  AuditResult result;
  result.type = body.type;
  const TYPE type = result.type;
  result.cap = body.cap_id;
  STATUS s = STATUS_SUCCESS;
  Cap* cap = resolve_cap(model, result.cap, false, s);
  // A request may leave the CAP open with negative numbers; the answer names the one chosen.
  if (cap != nullptr) result.cap = cap->id;
  if (cap == nullptr) {
    result.status = s;
    result.status_type = TYPE_CAP;
    return result;
  }
  // Which cells the audit covers.
  std::vector<std::function<bool(const CELLID&)>> areas;
  const std::size_t n = bounded_count(body.count);
  for (std::size_t i = 0; i < n; ++i) {
    STATUS e = STATUS_SUCCESS;
    switch (type) {
      case TYPE_ACS: {
        ACS id = body.identifier.acs_id[i];
        if (find_acs(model, id) == nullptr)
          e = STATUS_ACS_NOT_IN_LIBRARY;
        else if (find_acs(model, id)->state != STATE_ONLINE)
          e = STATUS_ACS_OFFLINE;
        else
          areas.push_back([id](const CELLID& c) { return c.panel_id.lsm_id.acs == id; });
        result.components.push_back({id, e, TYPE_ACS});
        break;
      }
      case TYPE_LSM: {
        LSMID id = body.identifier.lsm_id[i];
        e = lsm_usable(model, id);
        if (e == STATUS_SUCCESS)
          areas.push_back([id](const CELLID& c) { return key_of(c.panel_id.lsm_id) == key_of(id); });
        result.components.push_back({id, e, TYPE_LSM});
        break;
      }
      case TYPE_PANEL: {
        PANELID id = body.identifier.panel_id[i];
        e = lsm_usable(model, id.lsm_id);
        if (e == STATUS_SUCCESS && model.panels.count(key_of(id)) == 0) e = STATUS_INVALID_PANEL;
        if (e == STATUS_SUCCESS) areas.push_back([id](const CELLID& c) { return key_of(c.panel_id) == key_of(id); });
        result.components.push_back({id, e, TYPE_PANEL});
        break;
      }
      case TYPE_SUBPANEL: {
        SUBPANELID id = body.identifier.subpanel_id[i];
        e = lsm_usable(model, id.panel_id.lsm_id);
        auto p = model.panels.find(key_of(id.panel_id));
        if (e == STATUS_SUCCESS && p == model.panels.end()) e = STATUS_INVALID_PANEL;
        // Rows and columns count from 0 and both ends are included: on a panel of 10 rows, end_row
        // may be 9 at most, and a single cell has equal begin and end. The iterator is read only
        // while e is still success, which the line above rules out for a missing panel.
        if (e == STATUS_SUCCESS && (id.begin_row < 0 || id.end_row >= p->second.rows || id.begin_row > id.end_row ||
                                    id.begin_col < 0 || id.end_col >= p->second.cols || id.begin_col > id.end_col))
          e = STATUS_INVALID_SUBPANEL;
        if (e == STATUS_SUCCESS)
          areas.push_back([id](const CELLID& c) {
            return key_of(c.panel_id) == key_of(id.panel_id) && c.row >= id.begin_row && c.row <= id.end_row &&
                   c.col >= id.begin_col && c.col <= id.end_col;
          });
        result.components.push_back({id, e, TYPE_SUBPANEL});
        break;
      }
      case TYPE_STORAGE_SERVER: break;
      default: result.invalid_type = true; return result;
    }
  }
  // The whole library has no identifiers to loop over, so its one area is added here whatever the
  // count.
  if (type == TYPE_STORAGE_SERVER) areas.push_back([](const CELLID&) { return true; });
  // The volumes found, reported in intermediate responses as the robot
  // goes through the cells.
  for (const auto& [label, v] : model.volumes)
    for (const auto& in : areas)
      if (in(v.home)) {
        // Leaving the inner loop at the first match lists a volume once even when areas overlap,
        // such as an ACS and the same ACS named again. The home cell decides, so a volume that is
        // in a drive is found too.
        result.found.push_back(volid_of(label));
        break;
      }
  return result;
}

}  // namespace ssisim::library
