// The five operations of optlx: one request each, its responses read until
// the final one, and the answer text made from the result record.

#include <cstring>

#include "optlx.h"

namespace {

// Every response is copied here by acs_response; large enough for any.
alignas(8) uint8_t st_response[ACS_RESPONSE_BUFFER_SIZE];

constexpr uint16_t st_seq = 1;

// Result record offsets of the records optlx reads. Every query record
// has its status, count and entries at the same places.
constexpr int st_status_offset = offsetof(QUERY_DRV_RESPONSE, query_drv_status);
constexpr int st_count_offset = offsetof(QUERY_DRV_RESPONSE, count);
constexpr int st_entry_offset = offsetof(QUERY_DRV_RESPONSE, drv_status);
static_assert(offsetof(QUERY_POL_RESPONSE, query_pol_status) == st_status_offset &&
              offsetof(QUERY_POL_RESPONSE, count) == st_count_offset &&
              offsetof(QUERY_POL_RESPONSE, pol_status) == st_entry_offset);
constexpr int st_drive_vol_id = offsetof(QU_DRIVE_STATUS, vol_id);
constexpr int st_drive_status = offsetof(QU_DRIVE_STATUS, status);
constexpr int st_pool_volume_count = offsetof(QU_POOL_STATUS, volume_count);
constexpr int st_pool_status = offsetof(QU_POOL_STATUS, status);

STATUS st_status(const uint8_t* p) { return static_cast<STATUS>(static_cast<int32_t>(load_be32(p))); }

// The volume id of a record: up to 6 characters, whether or not the field
// carries its terminator.
void st_vol_text(const uint8_t* p, char (&text)[EXTERNAL_LABEL_SIZE + 1]) {
  size_t len = 0;
  while (len < EXTERNAL_LABEL_SIZE && p[len] != 0) ++len;
  std::memcpy(text, p, len);
  text[len] = '\0';
}

int st_error(const char* label, STATUS status, OkText& text) {
  std::snprintf(text, sizeof text, "%s error: %s", label, acs_status(status));
  return 0;
}

// Entry statuses that say the drive or pool asked for does not exist: the
// rest of such an entry is empty and describes nothing.
bool st_drive_missing(STATUS status) {
  return status == STATUS_DRIVE_NOT_IN_LIBRARY || status == STATUS_INVALID_DRIVE ||
         status == STATUS_ACS_NOT_IN_LIBRARY || status == STATUS_LSM_NOT_IN_LIBRARY;
}

bool st_pool_missing(STATUS status) { return status == STATUS_POOL_NOT_FOUND || status == STATUS_INVALID_POOL; }

// The volume id argument as a VOLID; ids longer than 6 characters are
// refused by the caller before any request is made.
bool st_volid(const char* vol_id, VOLID* vol) {
  std::memset(vol, 0, sizeof *vol);
  size_t len = std::strlen(vol_id);
  if (len > EXTERNAL_LABEL_SIZE) return false;
  std::memcpy(vol->external_label, vol_id, len);
  return true;
}

// Submits the request and reads its responses; the response buffer is
// cleared first so that nothing of an earlier response is read back.
template <typename Submit>
int st_run(OkClient& client, const char* label, OkText& text, Submit submit) {
  std::memset(st_response, 0, sizeof st_response);
  if (!ok_call(submit(), label, text)) return 0;
  return ok_acs(client, st_seq, label, text, st_response);
}

}  // namespace

int ok_call(STATUS status, const char* label, OkText& text) {
  if (status == STATUS_SUCCESS) return 1;
  return st_error(label, status, text);
}

int ok_acs(OkClient& client, uint16_t seq, const char* label, OkText& text, uint8_t* buffer) {
  for (;;) {
    uint16_t resp_seq = 0;
    uint16_t req_id = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS status = client.response(-1, &resp_seq, &req_id, &type, buffer);
    // A response of another request is passed over, whatever it says. A
    // message that was not read as a response (acs_response leaves the type
    // unwritten then) is a failure of the response channel: the wait has no
    // time limit, so it ends at the first one instead of hoping for more.
    if (type != RT_NONE && resp_seq != seq) continue;
    if (status == STATUS_IPC_FAILURE || status == STATUS_PROCESS_FAILURE) return st_error(label, status, text);
    if (type == RT_FINAL) {
      if (status != STATUS_SUCCESS) return st_error(label, status, text);
      return 1;
    }
    // No response was read and none will be: waiting on would never end.
    if (type == RT_NONE && status != STATUS_SUCCESS && status != STATUS_PENDING) return st_error(label, status, text);
  }
}

int ok_answer_mount(const uint8_t* buffer, int vol_offset, int drive_offset, OkText& text) {
  char vol[EXTERNAL_LABEL_SIZE + 1];
  st_vol_text(buffer + vol_offset, vol);
  DRIVEID d;
  std::memcpy(&d, buffer + drive_offset, sizeof d);
  std::snprintf(text, sizeof text, "%d:%s:%d,%d,%d,%d", static_cast<int>(std::strlen(vol)), vol,
                static_cast<int>(d.panel_id.lsm_id.acs), static_cast<int>(d.panel_id.lsm_id.lsm),
                static_cast<int>(d.panel_id.panel), static_cast<int>(d.drive));
  return 1;
}

int ok_answer_drive(const uint8_t* buffer, OkText& text) {
  // A record without an entry says nothing about the drive.
  if (load_be16(buffer + st_count_offset) == 0)
    return st_error("query drive", st_status(buffer + st_status_offset), text);
  const uint8_t* entry = buffer + st_entry_offset;
  STATUS entry_status = st_status(entry + st_drive_status);
  if (st_drive_missing(entry_status)) return st_error("query drive", entry_status, text);
  char vol[EXTERNAL_LABEL_SIZE + 1];
  st_vol_text(entry + st_drive_vol_id, vol);
  if (entry_status == STATUS_DRIVE_AVAILABLE && vol[0] == '\0')
    std::snprintf(text, sizeof text, "E");
  else
    std::snprintf(text, sizeof text, "F,%s", vol);
  return 1;
}

int ok_answer_pool(const uint8_t* buffer, OkText& text) {
  if (load_be16(buffer + st_count_offset) == 0)
    return st_error("query pool", st_status(buffer + st_status_offset), text);
  STATUS entry_status = st_status(buffer + st_entry_offset + st_pool_status);
  if (st_pool_missing(entry_status)) return st_error("query pool", entry_status, text);
  std::snprintf(text, sizeof text, "%u",
                static_cast<unsigned>(load_be32(buffer + st_entry_offset + st_pool_volume_count)));
  return 1;
}

int okMount(OkClient& client, const char* vol_id, const char* drive_id, OkText& text) {
  const char* label = "mount";
  DRIVEID drive;
  VOLID vol;
  if (!ok_drive_id(drive_id, &drive, nullptr)) return st_error(label, STATUS_INVALID_DRIVE, text);
  if (!st_volid(vol_id, &vol)) return st_error(label, STATUS_INVALID_VOLUME, text);
  if (!st_run(client, label, text, [&] { return client.mount(st_seq, 0, vol, drive, 0, 0); })) return 0;
  return ok_answer_mount(st_response, offsetof(MOUNT_RESPONSE, vol_id), offsetof(MOUNT_RESPONSE, drive_id), text);
}

int okDisMount(OkClient& client, const char* vol_id, const char* drive_id, OkText& text) {
  const char* label = "dismount";
  DRIVEID drive;
  VOLID vol;
  if (!ok_drive_id(drive_id, &drive, nullptr)) return st_error(label, STATUS_INVALID_DRIVE, text);
  if (!st_volid(vol_id, &vol)) return st_error(label, STATUS_INVALID_VOLUME, text);
  if (!st_run(client, label, text, [&] { return client.dismount(st_seq, 0, vol, drive, 1); })) return 0;
  return ok_answer_mount(st_response, offsetof(DISMOUNT_RESPONSE, vol_id), offsetof(DISMOUNT_RESPONSE, drive_id), text);
}

int okDrive(OkClient& client, const char* drive_id, OkText& text) {
  const char* label = "query drive";
  DRIVEID drive;
  if (!ok_drive_id(drive_id, &drive, nullptr)) return st_error(label, STATUS_INVALID_DRIVE, text);
  if (!st_run(client, label, text, [&] { return client.query_drive(st_seq, &drive, 1); })) return 0;
  return ok_answer_drive(st_response, text);
}

int okMountScratch(OkClient& client, const char* drive_id, int pool, OkText& text) {
  const char* label = "mount scratch";
  DRIVEID drive;
  if (!ok_drive_id(drive_id, &drive, nullptr)) return st_error(label, STATUS_INVALID_DRIVE, text);
  if (!st_run(client, label, text, [&] { return client.mount_scratch(st_seq, 0, pool, drive, ANY_MEDIA_TYPE); }))
    return 0;
  return ok_answer_mount(st_response, offsetof(MOUNT_SCRATCH_RESPONSE, vol_id),
                         offsetof(MOUNT_SCRATCH_RESPONSE, drive_id), text);
}

int okPoolInfo(OkClient& client, int pool, OkText& text) {
  const char* label = "query pool";
  POOLID pool_id;
  pool_id.pool = pool;
  if (!st_run(client, label, text, [&] { return client.query_pool(st_seq, &pool_id, 1); })) return 0;
  return ok_answer_pool(st_response, text);
}
