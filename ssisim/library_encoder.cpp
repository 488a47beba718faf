// The library's results written as response records.
#include "library_encoder.h"

#include <algorithm>
#include <cstring>

#include "library_records.h"

namespace ssisim::library {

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

void encode(const Request& r, const CapResult& result, ResponseList& out) {
  Body fixed(offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status));
  fixed.status(0, result.status, TYPE_CAP, &result.cap, sizeof result.cap);
  fixed.bytes(offsetof(EJECT_ENTER_RESPONSE_BODY, cap_id), &result.cap, sizeof result.cap);
  std::vector<std::vector<uint8_t>> elements;
  for (const VolumeOutcome& v : result.volumes)
    elements.push_back(result.volumes_name == TYPE_CAP
                           ? volume_element(v.vol, v.status, TYPE_CAP, &result.cap, sizeof result.cap)
                           : volume_element(v.vol, v.status));
  emit_list(r, out, fixed, offsetof(EJECT_ENTER_RESPONSE_BODY, count), sizeof(VOLUME_STATUS_ELEMENT), elements,
            result.per);
}

Response lock_response(const Request& r, const LockResult& result) {
  const bool drives = result.type == TYPE_DRIVE;
  const LOCKID lock_id = result.lock_id;
  Body b(offsetof(LOCK_RESPONSE_BODY, list) + result.elements.size() * sizeof(VOLUME_STATUS_ELEMENT));
  b.status(0, result.whole, TYPE_LOCK, &lock_id, sizeof lock_id);
  b.u16(offsetof(RESPONSE_STATUS, identifier), static_cast<uint16_t>(lock_id));
  b.i32(offsetof(LOCK_RESPONSE_BODY, type), result.type);
  b.u16(offsetof(LOCK_RESPONSE_BODY, count), static_cast<uint32_t>(result.elements.size()));
  std::size_t at = offsetof(LOCK_RESPONSE_BODY, list);
  for (const LockElement& e : result.elements) {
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
  std::memcpy(e.user_id.user_label, info.user.data(), std::min<std::size_t>(info.user.size(), MAX_USER_LENGTH));
  e.status = info.status;
}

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

}  // namespace ssisim::library
