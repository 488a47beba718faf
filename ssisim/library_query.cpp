// The library profile's queries: every TYPE answered from the model.
#include "library_profile.h"

#include <algorithm>
#include <set>

namespace ssisim::library {

// Answers query requests by reading the model, the timed requests and the waiting locks, and
// appends the responses to the caller's list. The query method dispatches on the requested type:
// the server and mixed-media cases send one record and return, while the list cases gather
// equal-sized byte entries that emit_list spreads over one or more messages. The other methods are
// const helpers that work out request counts, free cells, pool status and drive lists for those
// cases. An identifier the model does not know gets an entry with its own error status, so one bad
// name does not fail the whole query.
REQ_SUMMARY LibraryProfile::summary(ACS acs, LSM lsm) const {
  REQ_SUMMARY sum{};
  int counts[REQ_SUMMARY_ROWS][2] = {};
  auto add = [&](COMMAND c, const LSMID& where, int column) {
    // A negative acs or lsm acts as a wildcard, so (-1, -1) counts the whole server, (0, -1) all
    // of ACS 0 and (0, 1) a single LSM.
    if (acs >= 0 && where.acs != acs) return;
    if (lsm >= 0 && where.lsm != lsm) return;
    // The row number is the position in the reported summary, so this order is part of the
    // response layout. Both kinds of mount share row 1, and other commands get -1 and are not
    // counted.
    int row = c == COMMAND_AUDIT ? 0
              : c == COMMAND_MOUNT || c == COMMAND_MOUNT_SCRATCH ? 1
              : c == COMMAND_DISMOUNT ? 2
              : c == COMMAND_ENTER ? 3
              : c == COMMAND_EJECT ? 4 : -1;
    if (row >= 0) ++counts[row][column];
  };
  for (const Timed& t : timed_) {
    Request r = t.request();
    // Starts at an id outside the wildcard value -1, so a command without a case below does not
    // match a named ACS; under a wildcard it is dropped by its row of -1 instead.
    LSMID where{-2, -2};
    switch (r.command()) {
      case COMMAND_AUDIT: where = request_body<AUDIT_REQUEST>(r).cap_id.lsm_id; break;
      // Mounts and dismounts are counted at the LSM of the drive, not at the home of the volume;
      // audits, enters and ejects at the LSM of their CAP.
      case COMMAND_MOUNT: where = request_body<MOUNT_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
      case COMMAND_MOUNT_SCRATCH: where = request_body<MOUNT_SCRATCH_REQUEST>(r).drive_id[0].panel_id.lsm_id; break;
      case COMMAND_DISMOUNT: where = request_body<DISMOUNT_REQUEST>(r).drive_id.panel_id.lsm_id; break;
      case COMMAND_ENTER: where = request_body<ENTER_REQUEST>(r).cap_id.lsm_id; break;
      case COMMAND_EJECT: where = request_body<EJECT_REQUEST>(r).cap_id.lsm_id; break;
      default: break;
    }
    if (acs < 0 || where.acs == acs) add(r.command(), where, 0);
  }
  // The counters are int and the response fields 16 bits wide, so values are capped before the
  // cast; 70000 is reported as 65535 instead of wrapping to 4464.
  for (int i = 0; i < REQ_SUMMARY_ROWS; ++i)
    for (int j = 0; j < 2; ++j) sum.requests[i][j] = static_cast<uint16_t>(std::min(counts[i][j], 0xFFFF));
  return sum;
}

// Adds up the free cells of the LSMs in one ACS, or of all LSMs when acs is negative. An ACS
// without LSMs gives 0.
int32_t LibraryProfile::free_in_acs(ACS acs) const {
  int32_t n = 0;
  for (const auto& [k, l] : model_.lsms)
    if (acs < 0 || l.id.acs == acs) n += model_.free_cells(l.id);
  return n;
}

// Both marks are inclusive and the high one is tested first, so it wins if both apply. With marks
// 5 and 100, a count of 5 is low, 6 to 99 is success and 100 is high. A low mark of 0 turns the
// low warning off, even for an empty pool.
STATUS LibraryProfile::pool_status(const Pool& p) const {
  uint32_t n = model_.pool_volume_count(p.id);
  if (n >= p.high_water_mark) return STATUS_POOL_HIGH_WATER;
  if (n <= p.low_water_mark && p.low_water_mark > 0) return STATUS_POOL_LOW_WATER;
  return STATUS_SUCCESS;
}

// Always returns a filled entry: an unknown id comes back offline with its own status, so callers
// need no lookup first. For a known drive the status depends only on whether it holds a volume;
// the drive's state is reported separately.
QU_DRIVE_STATUS LibraryProfile::drive_entry(const DRIVEID& id) const {
  QU_DRIVE_STATUS e{};
  e.drive_id = id;
  auto it = model_.drives.find(key_of(id));
  if (it == model_.drives.end()) {
    e.drive_type = UNKNOWN_DRIVE_TYPE;
    e.state = STATE_OFFLINE;
    e.status = STATUS_DRIVE_NOT_IN_LIBRARY;
    return e;
  }
  const Drive& d = it->second;
  e.drive_type = d.type;
  e.state = d.state;
  if (!d.volume.empty()) {
    e.vol_id = volid_of(d.volume);
    e.status = STATUS_DRIVE_IN_USE;
  } else {
    e.status = STATUS_DRIVE_AVAILABLE;
  }
  return e;
}

// Lists the drives in the ACS of the given LSM that can take the media, those in that LSM first.
// Drives in use are included, with their status telling them apart. ANY_MEDIA_TYPE skips the
// compatibility test.
std::vector<QU_DRIVE_STATUS> LibraryProfile::drives_for(MEDIA_TYPE media, const LSMID& near) const {
  std::vector<QU_DRIVE_STATUS> near_list, far_list;
  for (const auto& [k, d] : model_.drives) {
    if (d.id.panel_id.lsm_id.acs != near.acs) continue;
    if (media != ANY_MEDIA_TYPE && !model_.compatible(media, d.type)) continue;
    (key_of(d.id.panel_id.lsm_id) == key_of(near) ? near_list : far_list).push_back(drive_entry(d.id));
  }
  near_list.insert(near_list.end(), far_list.begin(), far_list.end());
  // Cutting after the two lists are joined drops the drives of other LSMs first. Callers copy the
  // result into arrays of the response and rely on this limit.
  if (near_list.size() > static_cast<std::size_t>(MAX_QU_DRIVES)) near_list.resize(MAX_QU_DRIVES);
  return near_list;
}

// Named pools are passed on in request order, with duplicates and unknown ids kept, so the caller
// must look each one up. The caller also has to bound n before the array is read.
std::vector<POOL> LibraryProfile::pools_named_or_all(const POOLID* named, std::size_t n) const {
  std::vector<POOL> list;
  if (n == 0)
    for (const auto& [id, p] : model_.pools) list.push_back(id);
  for (std::size_t i = 0; i < n; ++i) list.push_back(named[i].pool);
  return list;
}

void LibraryProfile::query(const Request& r, ResponseList& out) {
  auto body = request_body<QUERY_REQUEST>(r);
  const TYPE type = body.type;
  const auto& ids = body.select_criteria.ids;
  // The count comes from the request, so it is limited to MAX_ID_COUNT before it is used to index
  // the identifier array. The pool and mount-scratch cases read their own counts instead.
  const std::size_t n = bounded_count(ids.count);
  // Holds only the part of the body before the entries. Every message of a split answer starts
  // with a copy of it, and emit_list fills in the count for each one.
  Body fixed(offsetof(QUERY_RESPONSE_BODY, data.list.entries));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i32(offsetof(QUERY_RESPONSE_BODY, type), type);
  std::vector<std::vector<uint8_t>> entries;
  // Must be nonzero by the time the switch is left through a break, because the final call divides
  // by it. Every entry also has to be at least this long, since emit_list copies that many bytes
  // from each.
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
      // Each count is capped at its array size, and the loop then runs to the capped count, so
      // extra media types in the model are left out of the answer.
      m.media_count = static_cast<uint16_t>(std::min<std::size_t>(model_.media.size(), MAX_QU_MEDIA_TYPES));
      for (std::size_t i = 0; i < m.media_count; ++i) {
        const MediaType& t = model_.media[i];
        MEDIA_INFO& e = m.media_info[i];
        e.media_type = t.code;
        // snprintf cuts a name that is too long and still terminates it within the field.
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
        // A drive type's media list is found by testing every media type in the model for
        // compatibility, and stops growing once the array is full.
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
        // Free cells and request counts are handed over as callables, so they are worked out only
        // if the helper calls them.
        st_component_status(
            e, find_acs(model_, id), STATUS_ACS_NOT_IN_LIBRARY, [&] { return free_in_acs(id); },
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
            e, find_lsm(model_, id), STATUS_LSM_NOT_IN_LIBRARY, [&] { return model_.free_cells(id); },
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
          // The fields not set here stay zero from the initializer, so an unknown CAP reports
          // priority and size 0.
          e.status = STATUS_CAP_NOT_IN_LIBRARY;
          e.cap_state = STATE_OFFLINE;
          e.cap_mode = CAP_MODE_MANUAL;
        } else {
          const Cap& c = it->second;
          // Cartridges waiting in the CAP decide the status whatever its state or mode, which are
          // reported in their own fields.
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
        e.state = it == model_.ports.end() ? STATE_OFFLINE : it->second.state;
        e.status = it == model_.ports.end() ? STATUS_PORT_NOT_IN_LIBRARY : STATUS_SUCCESS;
        entries.push_back(st_bytes(e));
      }
      break;
    }
    // The three types share one way of building the volume list. With no ids, a volume query
    // covers every volume and a clean query only cleaning cartridges, while a mount query lists
    // nothing.
    case TYPE_VOLUME:
    case TYPE_MOUNT:
    case TYPE_CLEAN: {
      std::vector<VOLID> list;
      if (n == 0 && type != TYPE_MOUNT)
        for (const auto& [label, v] : model_.volumes)
          if (type == TYPE_VOLUME || v.cleaning) list.push_back(volid_of(label));
      for (std::size_t i = 0; i < n; ++i) {
        VOLID vol = ids.identifier.volume_id[i];
        // The label is copied from the request and may lack a terminator, so one is forced into
        // the local copy before it is read as a string.
        vol.external_label[EXTERNAL_LABEL_SIZE] = '\0';
        list.push_back(vol);
      }
      for (const VOLID& vol : list) {
        const std::string label = label_of(vol);
        // An ill-formed label is never looked up. It gets STATUS_INVALID_VOLUME, while a
        // well-formed label that is not found gets STATUS_VOLUME_NOT_IN_LIBRARY.
        const Volume* v = valid_label(label) ? find_volume(label) : nullptr;
        const STATUS missing = valid_label(label) ? STATUS_VOLUME_NOT_IN_LIBRARY : STATUS_INVALID_VOLUME;
        if (type == TYPE_VOLUME) {
          entry_size = sizeof(QU_VOL_STATUS);
          QU_VOL_STATUS e{};
          e.vol_id = vol;
          e.media_type = v != nullptr ? v->media : UNKNOWN_MEDIA_TYPE;
          // The location type tells the reader which location member is valid, so the two must be
          // set together. An unknown volume is given as a cell with a zeroed location.
          if (v != nullptr && v->in_drive) {
            e.location_type = LOCATION_DRIVE;
            e.location.drive_id = v->drive;
          } else {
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
          // Tested in this order because v may be null. A named volume that exists but is not a
          // cleaning cartridge still gets an entry, with STATUS_INCORRECT_ATTRIBUTE.
          e.status = v == nullptr ? missing : !v->cleaning ? STATUS_INCORRECT_ATTRIBUTE : volume_status(*v);
          entries.push_back(st_bytes(e));
        } else {
          entry_size = sizeof(QU_MOUNT_STATUS);
          QU_MOUNT_STATUS e{};
          e.vol_id = vol;
          e.status = v != nullptr ? volume_status(*v) : missing;
          if (v != nullptr) {
            // Nearness is measured from the volume's home cell, even while the volume sits in a
            // drive elsewhere.
            std::vector<QU_DRIVE_STATUS> drives = drives_for(v->media, v->home.panel_id.lsm_id);
            e.drive_count = static_cast<uint16_t>(drives.size());
            std::copy(drives.begin(), drives.end(), e.drive_list);
          }
          entries.push_back(st_bytes(e));
        }
      }
      // With an empty list the loop never sets the size, as for a mount query without ids or a
      // clean query in a library without cleaning cartridges. Setting it here keeps the division
      // after the switch from dividing by zero.
      if (entry_size == 0)
        entry_size = type == TYPE_VOLUME ? sizeof(QU_VOL_STATUS)
                     : type == TYPE_CLEAN ? sizeof(QU_CLEAN_STATUS) : sizeof(QU_MOUNT_STATUS);
      break;
    }
    case TYPE_KOSAN_REQUEST: {
      entry_size = sizeof(QU_REQ_STATUS);
      std::vector<MESSAGE_ID> list;
      if (n == 0) {
        for (const Timed& t : timed_) list.push_back(t.message_id);
        for (const LockWait& w : locks_.waits()) list.push_back(w.message_id);
      }
      for (std::size_t i = 0; i < n; ++i) list.push_back(ids.identifier.message_id[i]);
      for (MESSAGE_ID id : list) {
        QU_REQ_STATUS e{};
        e.request = id;
        // Stands unless a loop below finds the id. The lock waits are searched last, so a match
        // there replaces one among the timed requests.
        e.status = STATUS_MESSAGE_NOT_FOUND;
        for (const Timed& t : timed_)
          if (t.message_id == id) {
            e.command = t.request().command();
            e.status = STATUS_CURRENT;
          }
        for (const LockWait& w : locks_.waits())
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
      const std::vector<POOL> list = pools_named_or_all(pools.pool_id, bounded_count(pools.count));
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
        // An unknown pool yields one entry carrying the error, whereas a known pool yields one
        // entry per scratch volume and so adds nothing when it has none.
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
      const std::vector<POOL> list = pools_named_or_all(sel.pool_id, bounded_count(sel.count));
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
            // A scratch volume already in a drive cannot be picked for a mount, so it adds no
            // drives here, though the scratch query still lists it.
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
    // An unsupported type is answered with a single status message and returns before the list
    // code, where the entry size would be zero.
    default: out.push_back(make_status_final(r, STATUS_INVALID_TYPE, type)); return;
  }
  // The last argument is how many whole entries fit in one message. If that were 10, 23 entries
  // would go out as two intermediate messages of 10 and a final one of 3. An empty list still
  // produces one final message with a count of 0.
  emit_list(r, out, fixed, offsetof(QUERY_RESPONSE_BODY, data.list.count), entry_size, entries, QU_MAX_ENTRY_BYTES / entry_size);
}

}  // namespace ssisim::library
