// The library's results written as response records.
#include "library_encoder.h"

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

}  // namespace ssisim::library
