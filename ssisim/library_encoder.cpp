// The library's results written as response records.
#include "library_encoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <variant>

#include "library_records.h"

namespace ssisim::library {

// The result's type picks what the status names: for a drive or a volume the identifier goes in
// with the status, for any other type the status goes without one. The volume and the drive also
// fill their own fields whatever the status is, so a refusal carries them as a success does.
void encode(const Request& r, const MountResult& result, ResponseList& out) {
  MOUNT_RESPONSE_BODY b{};
  uint8_t* status = reinterpret_cast<uint8_t*>(&b.message_status);
  if (result.type == TYPE_DRIVE)
    put_response_status(status, result.status, result.type, &result.drive, sizeof result.drive);
  else if (result.type == TYPE_VOLUME)
    put_response_status(status, result.status, result.type, &result.vol, sizeof result.vol);
  else
    put_response_status(status, result.status, result.type);
  b.vol_id = result.vol;
  b.drive_id = result.drive;
  out.push_back(make_final(r, &b, sizeof b));
}

// A scratch result carries two pools. The one asked for is what a pool status names, the one used
// fills the body's pool field, and the two differ when an overflow pool lends from the common one:
// asked 5, used 0.
void encode(const Request& r, const ScratchMountResult& result, ResponseList& out) {
  MOUNT_SCRATCH_RESPONSE_BODY b{};
  uint8_t* status = reinterpret_cast<uint8_t*>(&b.message_status);
  POOLID asked{};
  asked.pool = result.asked;
  if (result.type == TYPE_DRIVE)
    put_response_status(status, result.status, result.type, &result.drive, sizeof result.drive);
  else if (result.type == TYPE_POOL)
    put_response_status(status, result.status, result.type, &asked, sizeof asked);
  else
    put_response_status(status, result.status, result.type);
  b.pool_id.pool = result.used;
  b.drive_id = result.drive;
  b.vol_id = result.vol;
  out.push_back(make_final(r, &b, sizeof b));
}

namespace {

// The fixed part of an enter, eject or intermediate audit response; its
// status names the CAP.
Body cap_fixed(STATUS s, const CAPID& cap) {
  Body b(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
  b.status(0, s, TYPE_CAP, &cap, sizeof cap);
  b.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &cap, sizeof cap);
  return b;
}

std::vector<std::vector<uint8_t>> volume_elements(const std::vector<VolumeOutcome>& volumes) {
  std::vector<std::vector<uint8_t>> elements;
  for (const VolumeOutcome& v : volumes) elements.push_back(volume_element(v.vol, v.status));
  return elements;
}

// Identifier status elements; a subpanel's is the wider subpanel element.
std::vector<std::vector<uint8_t>> id_elements(const std::vector<IdOutcome>& ids) {
  std::vector<std::vector<uint8_t>> elements;
  for (const IdOutcome& o : ids)
    elements.push_back(std::visit(
        [&](const auto& id) {
          // The visitor is compiled once for each identifier type, and std::visit needs the same
          // return type from all of them, so both branches give a byte vector.
          if constexpr (std::is_same_v<std::decay_t<decltype(id)>, SUBPANELID>) {
            // The vector starts as zeros, so bytes that neither the identifier nor the status
            // writes go out as zero.
            std::vector<uint8_t> el(sizeof(SUBPANEL_STATUS_ELEMENT));
            std::memcpy(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_id), &id, sizeof id);
            put_response_status(el.data() + offsetof(SUBPANEL_STATUS_ELEMENT, subpanel_status), o.status, o.type, &id,
                                sizeof id);
            return el;
          } else {
            return id_element(&id, sizeof id, o.status, o.type);
          }
        },
        o.id));
  return elements;
}

}  // namespace

// Serves results made of one CAP and a list of volumes. The fixed part names the CAP, and
// result.per is handed on as the number of volume elements one response takes.
void encode(const Request& r, const CapResult& result, ResponseList& out) {
  Body fixed = cap_fixed(result.status, result.cap);
  std::vector<std::vector<uint8_t>> elements;
  // With volumes_name set to TYPE_CAP each volume's status names the CAP instead of the volume, as
  // an eject answers; the element's own volume field holds the volume either way.
  for (const VolumeOutcome& v : result.volumes)
    elements.push_back(result.volumes_name == TYPE_CAP
                           ? volume_element(v.vol, v.status, TYPE_CAP, &result.cap, sizeof result.cap)
                           : volume_element(v.vol, v.status));
  emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements,
            result.per);
}

// All elements go into one final response, however many there are, and are not split as the lists
// given to emit_list are. A result without elements gives a body that ends where the list would
// begin.
Response lock_response(const Request& r, const LockResult& result) {
  const bool drives = result.type == TYPE_DRIVE;
  const LOCKID lock_id = result.lock_id;
  Body b(offsetof(LOCK_RESPONSE_BODY, list) + result.elements.size() * sizeof(VOLUME_STATUS_ELEMENT));
  b.status(0, result.whole, TYPE_LOCK, &lock_id, sizeof lock_id);
  // This replaces the identifier that the status call just filled from the raw bytes of the lock
  // id, this time through the number writer, so it has to come second.
  b.u16(offsetof(RESPONSE_STATUS, identifier), static_cast<uint16_t>(lock_id));
  b.i32(offsetof(LOCK_RESPONSE_BODY, type), result.type);
  b.u16(offsetof(LOCK_RESPONSE_BODY, count), static_cast<uint32_t>(result.elements.size()));
  std::size_t at = offsetof(LOCK_RESPONSE_BODY, list);
  for (const LockElement& e : result.elements) {
    // A deadlock status names the other resource involved, kept in e.other; any other status names
    // the element's own. The element's id field is e.id in both cases.
    const uint8_t* named = e.status == STATUS_DEADLOCK ? e.other : e.id;
    if (drives) {
      b.bytes(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id), e.id, sizeof(DRIVEID));
      b.status(at + offsetof(IDENTIFIER_STATUS_ELEMENT, id_status), e.status, TYPE_DRIVE, named, sizeof(DRIVEID));
      at += sizeof(IDENTIFIER_STATUS_ELEMENT);
    } else {
      b.bytes(at + offsetof(VOLUME_STATUS_ELEMENT, vol_id), e.id, sizeof(VOLID));
      b.status(at + offsetof(VOLUME_STATUS_ELEMENT, vol_status), e.status, TYPE_VOLUME, named, sizeof(VOLID));
      at += sizeof(VOLUME_STATUS_ELEMENT);
    }
  }
  // The body was first sized by volume elements, for drives too, so its length is now set to where
  // the last element ended.
  b.resize(at);
  Response response = make_final(r, b.data(), b.size());
  set_lock_id(response, lock_id);
  return response;
}

void encode(const Request& r, const LockResult& result, ResponseList& out) { out.push_back(lock_response(r, result)); }

namespace {

// The fields a drive's and a volume's lock entry share.
template <typename E>
void fill_lock_info(E& e, const LockInfo& info) {
  e.lock_id = info.lock_id;
  e.lock_duration = info.held_seconds;
  e.lock_pending = info.pending;
  // At most MAX_USER_LENGTH bytes of the name are copied. A shorter name leaves the rest of the
  // label zero, because the callers start from a zeroed entry.
  std::memcpy(e.user_id.user_label, info.user.data(), std::min<std::size_t>(info.user.size(), MAX_USER_LENGTH));
  e.status = info.status;
}

// Copies the entry's memory as it lies, padding included, so it only suits plain structs without
// pointers or owned members. The entry should be value-initialised first, as the callers do.
template <typename E>
std::vector<uint8_t> bytes_of(const E& e) {
  std::vector<uint8_t> v(sizeof e);
  std::memcpy(v.data(), &e, sizeof e);
  return v;
}

}  // namespace

void encode(const Request& r, const QueryLockResult& result, ResponseList& out) {
  const bool drives = result.type == TYPE_DRIVE;
  const std::size_t entry = drives ? sizeof(DRV_LOCK_INFO) : sizeof(VOL_LOCK_INFO);
  // An answer takes as many entries as fit behind the fixed part, but no more than MAX_ID_COUNT.
  // If 1000 bytes were left and an entry took 90, 1000 / 90 would round down to 11 entries.
  const std::size_t per =
      std::min<std::size_t>(MAX_ID_COUNT, (MAX_RESPONSE_BODY_SIZE - offsetof(QUERY_LOCK_RESPONSE_BODY, list)) / entry);
  std::vector<std::vector<uint8_t>> entries;
  for (const LockInfo& info : result.entries) {
    if (drives) {
      DRV_LOCK_INFO e{};
      std::memcpy(&e.drive_id, info.id, sizeof e.drive_id);
      fill_lock_info(e, info);
      entries.push_back(bytes_of(e));
    } else {
      VOL_LOCK_INFO e{};
      std::memcpy(&e.vol_id, info.id, sizeof e.vol_id);
      fill_lock_info(e, info);
      entries.push_back(bytes_of(e));
    }
  }
  Body fixed(offsetof(QUERY_LOCK_RESPONSE_BODY, list));
  fixed.status(0, STATUS_SUCCESS, TYPE_LOCK);
  fixed.i32(offsetof(QUERY_LOCK_RESPONSE_BODY, type), result.type);
  emit_list(r, out, fixed, offsetof(QUERY_LOCK_RESPONSE_BODY, count), entry, entries, per);
}

void encode(const Request& r, const SetScratchResult& result, ResponseList& out) {
  Body fixed(offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status));
  POOLID pid{};
  pid.pool = result.pool;
  fixed.bytes(offsetof(SET_SCRATCH_RESPONSE_BODY, pool_id), &pid, sizeof pid);
  if (result.type == TYPE_POOL)
    fixed.status(0, result.status, TYPE_POOL, &pid, sizeof pid);
  else
    fixed.status(0, result.status, result.type);
  emit_list(r, out, fixed, offsetof(SET_SCRATCH_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT),
            volume_elements(result.volumes), LIST_PER_RESPONSE);
}

void encode(const Request& r, const SetCleanResult& result, ResponseList& out) {
  Body fixed(offsetof(SET_CLEAN_RESPONSE_BODY, volume_status));
  // A fixed success: a volume that could not be changed shows in its own element, not here.
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.u16(offsetof(SET_CLEAN_RESPONSE_BODY, max_use), result.max_use);
  emit_list(r, out, fixed, offsetof(SET_CLEAN_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT),
            volume_elements(result.volumes), LIST_PER_RESPONSE);
}

void encode(const Request& r, const DefinePoolResult& result, ResponseList& out) {
  Body fixed(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status));
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, low_water_mark), result.low_water_mark);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, high_water_mark), result.high_water_mark);
  fixed.u32(offsetof(DEFINE_POOL_RESPONSE_BODY, pool_attributes), result.attributes);
  // Unlike the deletion of pools, a definition can fail as a whole, so the overall status comes
  // from the result, next to the status of each pool.
  fixed.status(0, result.status, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(DEFINE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.pools), LIST_PER_RESPONSE);
}

void encode(const Request& r, const DeletePoolResult& result, ResponseList& out) {
  Body fixed(offsetof(DELETE_POOL_RESPONSE_BODY, pool_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  emit_list(r, out, fixed, offsetof(DELETE_POOL_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.pools), LIST_PER_RESPONSE);
}

void encode(const Request& r, const SetCapResult& result, ResponseList& out) {
  Body fixed(offsetof(SET_CAP_RESPONSE_BODY, cap_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i8(offsetof(SET_CAP_RESPONSE_BODY, cap_priority), result.priority);
  fixed.i32(offsetof(SET_CAP_RESPONSE_BODY, cap_mode), result.mode);
  emit_list(r, out, fixed, offsetof(SET_CAP_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.caps), LIST_PER_RESPONSE);
}

void encode(const Request& r, const VaryResult& result, ResponseList& out) {
  // A type the result marks as invalid is answered with a bare status and no list. push_back
  // returns void, so its call can stand in the return of a void function.
  if (result.invalid_type) return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, result.type));
  Body fixed(offsetof(VARY_RESPONSE_BODY, id_status));
  fixed.status(0, STATUS_SUCCESS, TYPE_NONE);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, state), result.state);
  fixed.i32(offsetof(VARY_RESPONSE_BODY, type), result.type);
  emit_list(r, out, fixed, offsetof(VARY_RESPONSE_BODY, count), sizeof(IDENTIFIER_STATUS_ELEMENT),
            id_elements(result.components), LIST_PER_RESPONSE);
}

void encode(const Request& r, const StatusResult& result, ResponseList& out) {
  IDLE_RESPONSE_BODY b{};  // also the start response
  put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), result.status, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

void encode(const Request& r, const CancelResult& result, ResponseList& out) {
  CANCEL_RESPONSE_BODY b{};
  b.request = result.request;
  put_response_status(reinterpret_cast<uint8_t*>(&b.message_status), result.status, TYPE_NONE);
  out.push_back(make_final(r, &b, sizeof b));
}

void encode(const Request& r, const AuditResult& result, ResponseList& out) {
  if (result.invalid_type) return out.push_back(make_status_final(r, STATUS_INVALID_TYPE, result.type));
  Body fixed(offsetof(AUDIT_RESPONSE_BODY, list));
  fixed.i32(offsetof(AUDIT_RESPONSE_BODY, type), result.type);
  fixed.bytes(offsetof(AUDIT_RESPONSE_BODY, cap_id), &result.cap, sizeof result.cap);
  if (result.status_type == TYPE_CAP)
    fixed.status(0, result.status, TYPE_CAP, &result.cap, sizeof result.cap);
  else
    fixed.status(0, result.status, result.status_type);
  // The volumes found leave first, in intermediate responses.
  const std::vector<VOLID>& found = result.found;
  // Found volumes are cut into runs of MAX_ID_COUNT, the last one possibly shorter: were the limit
  // 40, 100 volumes would leave as 40, 40 and 20. With none found the loop does not run and only
  // the closing list goes out.
  for (std::size_t i = 0; i < found.size(); i += MAX_ID_COUNT) {
    std::size_t k = std::min<std::size_t>(MAX_ID_COUNT, found.size() - i);
    // The fixed part of an enter response is reused, which works as long as the intermediate audit
    // body starts with the same fields. The resize then makes room for the k elements before they
    // are written.
    Body b = cap_fixed(STATUS_SUCCESS, result.cap);
    b.resize(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * k);
    b.u16(offsetof(AUDIT_INT_RESPONSE_BODY, count), static_cast<uint32_t>(k));
    // The vector that volume_element returns lives until the end of the full expression, so its
    // data pointer is still good while b.bytes copies from it.
    for (std::size_t j = 0; j < k; ++j)
      b.bytes(offsetof(AUDIT_INT_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT) * j,
              volume_element(found[i + j], STATUS_VOLUME_FOUND).data(), sizeof(VOLUME_STATUS_ELEMENT));
    out.push_back(make_intermediate(r, b.data(), b.size()));
  }
  // This size has to match the elements id_elements builds: an audit of subpanels must hold only
  // subpanel identifiers, an audit of another type none.
  const std::size_t element =
      result.type == TYPE_SUBPANEL ? sizeof(SUBPANEL_STATUS_ELEMENT) : sizeof(IDENTIFIER_STATUS_ELEMENT);
  emit_list(r, out, fixed, offsetof(AUDIT_RESPONSE_BODY, count), element, id_elements(result.components),
            LIST_PER_RESPONSE);
}

}  // namespace ssisim::library
