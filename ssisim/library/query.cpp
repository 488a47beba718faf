// The library's queries: every TYPE answered from the model.
#include <algorithm>
#include <set>

#include "library/commands.h"
#include "library/requests.h"
#include "library/rules.h"

namespace ssisim::library {

namespace {

// What a query reads beside the model: the requests not answered yet.
class Querying {
 public:
  Querying(const Model& model, const std::vector<PendingRequest>& pending) : model_(model), pending_(pending) {}

  // Current requests by kind; only those within `acs` (and `lsm`) when
  // they are not negative.
  RequestCounts summary(ACS acs, LSM lsm) const {
    RequestCounts sum;
    int counts[REQ_SUMMARY_ROWS][2] = {};
    auto add = [&](COMMAND c, const LSMID& where, int column) {
      if (acs >= 0 && where.acs != acs) return;
      if (lsm >= 0 && where.lsm != lsm) return;
      int row = c == COMMAND_AUDIT                                 ? 0
                : c == COMMAND_MOUNT || c == COMMAND_MOUNT_SCRATCH ? 1
                : c == COMMAND_DISMOUNT                            ? 2
                : c == COMMAND_ENTER                               ? 3
                : c == COMMAND_EJECT                               ? 4
                                                                   : -1;
      if (row >= 0) ++counts[row][column];
    };
    for (const PendingRequest& p : pending_)
      if (!p.waits_for_lock && (acs < 0 || p.where.acs == acs)) add(p.command, p.where, 0);
    for (int i = 0; i < REQ_SUMMARY_ROWS; ++i)
      for (int j = 0; j < 2; ++j) sum.requests[i][j] = static_cast<uint16_t>(std::min(counts[i][j], 0xFFFF));
    return sum;
  }

  int32_t free_in_acs(ACS acs) const {
    int32_t n = 0;
    for (const auto& [k, l] : model_.lsms)
      if (acs < 0 || l.id.acs == acs) n += model_.free_cells(l.id);
    return n;
  }

  STATUS pool_status(const Pool& p) const {
    uint32_t n = model_.pool_volume_count(p.id);
    if (n >= p.high_water_mark) return STATUS_POOL_HIGH_WATER;
    if (n <= p.low_water_mark && p.low_water_mark > 0) return STATUS_POOL_LOW_WATER;
    return STATUS_SUCCESS;
  }

  DriveEntry drive_entry(const DRIVEID& id) const {
    DriveEntry e;
    e.id = id;
    auto it = model_.drives.find(key_of(id));
    if (it == model_.drives.end()) {
      e.type = UNKNOWN_DRIVE_TYPE;
      e.state = STATE_OFFLINE;
      e.status = STATUS_DRIVE_NOT_IN_LIBRARY;
      return e;
    }
    const Drive& d = it->second;
    e.type = d.type;
    e.state = d.state;
    if (!d.volume.empty()) {
      e.vol = volid_of(d.volume);
      e.status = STATUS_DRIVE_IN_USE;
    } else {
      e.status = STATUS_DRIVE_AVAILABLE;
    }
    return e;
  }

  // Drives that can take a volume of `media` (any media for ANY_MEDIA_TYPE)
  // in the ACS of `near`, those of its LSM first.
  std::vector<DriveEntry> drives_for(MEDIA_TYPE media, const LSMID& near) const {
    std::vector<DriveEntry> near_list, far_list;
    for (const auto& [k, d] : model_.drives) {
      if (d.id.panel_id.lsm_id.acs != near.acs) continue;
      if (media != ANY_MEDIA_TYPE && !model_.compatible(media, d.type)) continue;
      (key_of(d.id.panel_id.lsm_id) == key_of(near) ? near_list : far_list).push_back(drive_entry(d.id));
    }
    near_list.insert(near_list.end(), far_list.begin(), far_list.end());
    if (near_list.size() > static_cast<std::size_t>(MAX_QU_DRIVES)) near_list.resize(MAX_QU_DRIVES);
    return near_list;
  }

  // The state, free cells and request summary of an ACS or LSM; `missing`
  // and an offline state when the library has no component `c`.
  template <typename C, typename FreeCells, typename Summary>
  static ComponentEntry component(const C* c, STATUS missing, FreeCells freecells, Summary requests) {
    ComponentEntry e;
    if (c == nullptr) {
      e.state = STATE_OFFLINE;
      e.status = missing;
    } else {
      e.state = c->state;
      e.freecells = freecells();
      e.requests = requests();
      e.status = STATUS_SUCCESS;
    }
    return e;
  }

  const Model& model() const { return model_; }
  const std::vector<PendingRequest>& pending() const { return pending_; }

 private:
  const Model& model_;
  const std::vector<PendingRequest>& pending_;
};

// The identifiers a query names (`n` of `named`), or every component of
// `all` when it names none.
template <typename Id, typename Components>
std::vector<Id> named_or_all(const Id* named, std::size_t n, const Components& all) {
  std::vector<Id> list;
  if (n == 0)
    for (const auto& [k, c] : all) list.push_back(c.id);
  list.insert(list.end(), named, named + n);
  return list;
}

// The pools a query names, or every pool when it names none.
std::vector<POOL> pools_named_or_all(const Model& model, const POOLID* named, std::size_t n) {
  std::vector<POOL> list;
  if (n == 0)
    for (const auto& [id, p] : model.pools) list.push_back(id);
  for (std::size_t i = 0; i < n; ++i) list.push_back(named[i].pool);
  return list;
}

STATUS volume_status(const Volume& v) { return v.in_drive ? STATUS_VOLUME_IN_DRIVE : STATUS_VOLUME_HOME; }

void query_volumes(const Querying& q, TYPE type, const VOLID* named, std::size_t n, QueryResult& result) {
  const Model& model = q.model();
  std::vector<VOLID> list;
  if (n == 0 && type != TYPE_MOUNT)
    for (const auto& [label, v] : model.volumes)
      if (type == TYPE_VOLUME || v.cleaning) list.push_back(volid_of(label));
  for (std::size_t i = 0; i < n; ++i) {
    VOLID vol = named[i];
    vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
    list.push_back(vol);
  }
  for (const VOLID& vol : list) {
    const std::string label = label_of(vol);
    const Volume* v = valid_label(label) ? model.volumes.get(label) : nullptr;
    const STATUS missing = valid_label(label) ? STATUS_VOLUME_NOT_IN_LIBRARY : STATUS_INVALID_VOLUME;
    if (type == TYPE_VOLUME) {
      VolumeEntry e;
      e.vol = vol;
      e.media = v != nullptr ? v->media : UNKNOWN_MEDIA_TYPE;
      if (v != nullptr && v->in_drive) {
        e.in_drive = true;
        e.drive = v->drive;
      } else if (v != nullptr) {
        e.cell = v->home;
      }
      e.status = v != nullptr ? volume_status(*v) : missing;
      result.volumes.push_back(e);
    } else if (type == TYPE_CLEAN) {
      CleanEntry e;
      e.vol = vol;
      e.media = v != nullptr ? v->media : UNKNOWN_MEDIA_TYPE;
      if (v != nullptr) e.home = v->home;
      e.max_use = v != nullptr ? v->max_use : 0;
      e.cur_use = v != nullptr ? v->cur_use : 0;
      e.status = v == nullptr ? missing : !v->cleaning ? STATUS_INCORRECT_ATTRIBUTE : volume_status(*v);
      result.cleaning.push_back(e);
    } else {
      MountEntry e;
      e.vol = vol;
      e.status = v != nullptr ? volume_status(*v) : missing;
      if (v != nullptr) e.drives = q.drives_for(v->media, v->home.panel_id.lsm_id);
      result.mounts.push_back(std::move(e));
    }
  }
}

void query_pools(const Querying& q, TYPE type, const std::vector<POOL>& list, QueryResult& result) {
  const Model& model = q.model();
  for (POOL id : list) {
    auto it = model.pools.find(id);
    if (type == TYPE_POOL) {
      PoolEntry e;
      e.id = id;
      if (it == model.pools.end()) {
        e.status = STATUS_POOL_NOT_FOUND;
      } else {
        e.volume_count = model.pool_volume_count(id);
        e.low_water_mark = it->second.low_water_mark;
        e.high_water_mark = it->second.high_water_mark;
        e.attributes = it->second.attributes;
        e.status = q.pool_status(it->second);
      }
      result.pools.push_back(e);
      continue;
    }
    if (it == model.pools.end()) {
      ScratchEntry e;
      e.pool = id;
      e.media = UNKNOWN_MEDIA_TYPE;
      e.status = STATUS_POOL_NOT_FOUND;
      result.scratch.push_back(e);
      continue;
    }
    for (const auto& [label, v] : model.volumes) {
      if (!v.scratch || v.pool != id) continue;
      result.scratch.push_back(ScratchEntry{volid_of(label), v.media, v.home, id, volume_status(v)});
    }
  }
}

void query_mount_scratch(const Querying& q, MEDIA_TYPE media, const std::vector<POOL>& list, QueryResult& result) {
  const Model& model = q.model();
  for (POOL id : list) {
    MountScratchEntry e;
    e.pool = id;
    auto it = model.pools.find(id);
    if (it == model.pools.end()) {
      e.status = STATUS_POOL_NOT_FOUND;
    } else if (media != ANY_MEDIA_TYPE && model.find_media(media) == nullptr) {
      e.status = STATUS_INVALID_MEDIA_TYPE;
    } else {
      e.status = q.pool_status(it->second);
      // Drives for which the pool holds a scratch volume they can take.
      std::set<uint32_t> seen;
      for (const auto& [label, v] : model.volumes) {
        if (!v.scratch || v.pool != id || v.in_drive) continue;
        if (media != ANY_MEDIA_TYPE && v.media != media) continue;
        for (const DriveEntry& d : q.drives_for(v.media, v.home.panel_id.lsm_id))
          if (e.drives.size() < static_cast<std::size_t>(MAX_QU_DRIVES) && seen.insert(key_of(d.id)).second)
            e.drives.push_back(d);
      }
    }
    result.mount_scratch.push_back(std::move(e));
  }
}

}  // namespace

QueryResult query(const Model& model, const QUERY_REQUEST& body, const std::vector<PendingRequest>& pending) {
  const Querying q(model, pending);
  QueryResult result;
  result.type = body.type;
  const TYPE type = result.type;
  const auto& ids = body.select_criteria.ids;
  const std::size_t n = bounded_count(ids.count);
  switch (type) {
    case TYPE_STORAGE_SERVER:
      result.server.state = model.server_state;
      result.server.freecells = q.free_in_acs(-1);
      result.server.requests = q.summary(-1, -1);
      break;
    case TYPE_MIXED_MEDIA_INFO:
      for (const MediaType& t : model.media)
        result.media.push_back(MediaEntry{t.code, t.name, t.clean, t.max_cleaning_usage, t.drive_types});
      for (const DriveType& t : model.drive_types) {
        DriveTypeEntry e{t.code, t.name, {}};
        for (const MediaType& mt : model.media)
          if (model.compatible(mt.code, t.code)) e.media.push_back(mt.code);
        result.drive_types.push_back(std::move(e));
      }
      break;
    case TYPE_ACS:
      for (ACS id : named_or_all(ids.identifier.acs_id, n, model.acss))
        result.acss.push_back(AcsEntry{id, Querying::component(
                                               find_acs(model, id), STATUS_ACS_NOT_IN_LIBRARY,
                                               [&] { return q.free_in_acs(id); }, [&] { return q.summary(id, -1); })});
      break;
    case TYPE_LSM:
      for (const LSMID& id : named_or_all(ids.identifier.lsm_id, n, model.lsms))
        result.lsms.push_back(
            LsmEntry{id, Querying::component(
                             find_lsm(model, id), STATUS_LSM_NOT_IN_LIBRARY, [&] { return model.free_cells(id); },
                             [&] { return q.summary(id.acs, id.lsm); })});
      break;
    case TYPE_CAP:
      for (const CAPID& id : named_or_all(ids.identifier.cap_id, n, model.caps)) {
        CapEntry e;
        e.id = id;
        auto it = model.caps.find(key_of(id));
        if (it == model.caps.end()) {
          e.status = STATUS_CAP_NOT_IN_LIBRARY;
          e.state = STATE_OFFLINE;
          e.mode = CAP_MODE_MANUAL;
        } else {
          const Cap& c = it->second;
          e.status = c.waiting.empty() ? STATUS_CAP_AVAILABLE : STATUS_CARTRIDGES_IN_CAP;
          e.priority = c.priority;
          e.size = c.size;
          e.state = c.state;
          e.mode = c.mode;
        }
        result.caps.push_back(e);
      }
      break;
    case TYPE_DRIVE:
      for (const DRIVEID& id : named_or_all(ids.identifier.drive_id, n, model.drives))
        result.drives.push_back(q.drive_entry(id));
      break;
    case TYPE_PORT:
      for (const PORTID& id : named_or_all(ids.identifier.port_id, n, model.ports)) {
        auto it = model.ports.find(key_of(id));
        result.ports.push_back(PortEntry{id, it == model.ports.end() ? STATE_OFFLINE : it->second.state,
                                         it == model.ports.end() ? STATUS_PORT_NOT_IN_LIBRARY : STATUS_SUCCESS});
      }
      break;
    case TYPE_VOLUME:
    case TYPE_MOUNT:
    case TYPE_CLEAN: query_volumes(q, type, ids.identifier.volume_id, n, result); break;
    case TYPE_KOSAN_REQUEST: {
      std::vector<MESSAGE_ID> list;
      if (n == 0)
        for (const PendingRequest& p : pending) list.push_back(p.message_id);
      for (std::size_t i = 0; i < n; ++i) list.push_back(ids.identifier.message_id[i]);
      for (MESSAGE_ID id : list) {
        RequestEntry e{id, COMMAND{}, STATUS_MESSAGE_NOT_FOUND};
        for (const PendingRequest& p : pending)
          if (p.message_id == id) {
            e.command = p.command;
            e.status = p.waits_for_lock ? STATUS_PENDING : STATUS_CURRENT;
          }
        result.requests.push_back(e);
      }
      break;
    }
    case TYPE_POOL:
    case TYPE_SCRATCH: {
      const auto& pools = body.select_criteria.pools;
      query_pools(q, type, pools_named_or_all(model, pools.pool_id, bounded_count(pools.count)), result);
      break;
    }
    case TYPE_MOUNT_SCRATCH: {
      const auto& sel = body.select_criteria.mount_scratch;
      query_mount_scratch(q, sel.media_type, pools_named_or_all(model, sel.pool_id, bounded_count(sel.count)), result);
      break;
    }
    default: result.invalid_type = true; break;
  }
  return result;
}

}  // namespace ssisim::library
