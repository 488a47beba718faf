// What a query comes to before any byte is written: one plain entry for
// each component, volume, pool or request the query reports.
#ifndef SSISIM_LIBRARY_QUERY_RESULTS_H
#define SSISIM_LIBRARY_QUERY_RESULTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "acs_query.h"
#include "defs.h"
#include "identifier.h"

namespace ssisim::library {

// A request the profile has not answered yet: timed (it counts in the
// request summaries where `where` says) or waiting for a lock.
struct PendingRequest {
  MESSAGE_ID message_id = 0;
  COMMAND command{};
  LSMID where{-2, -2};
  bool waits_for_lock = false;
};

// Current and pending requests by kind: audit, mount, dismount, enter,
// eject.
struct RequestCounts {
  uint16_t requests[REQ_SUMMARY_ROWS][2] = {};
};

// An ACS, an LSM or the server.
struct ComponentEntry {
  STATUS status = STATUS_SUCCESS;
  STATE state = STATE_ONLINE;
  int32_t freecells = 0;
  RequestCounts requests;
};

struct AcsEntry {
  ACS id = 0;
  ComponentEntry status;
};

struct LsmEntry {
  LSMID id{};
  ComponentEntry status;
};

struct CapEntry {
  CAPID id{};
  STATUS status = STATUS_SUCCESS;
  CAP_PRIORITY priority = 0;
  uint16_t size = 0;
  STATE state = STATE_ONLINE;
  CAP_MODE mode = CAP_MODE_MANUAL;
};

struct DriveEntry {
  DRIVEID id{};
  VOLID vol{};  // with STATUS_DRIVE_IN_USE: the volume in the drive
  DRIVE_TYPE type = 0;
  STATE state = STATE_ONLINE;
  STATUS status = STATUS_SUCCESS;
};

struct PortEntry {
  PORTID id{};
  STATE state = STATE_ONLINE;
  STATUS status = STATUS_SUCCESS;
};

struct VolumeEntry {
  VOLID vol{};
  MEDIA_TYPE media = 0;
  bool in_drive = false;  // at `drive`, or else in the cell `cell`
  DRIVEID drive{};
  CELLID cell{};
  STATUS status = STATUS_SUCCESS;
};

struct CleanEntry {
  VOLID vol{};
  MEDIA_TYPE media = 0;
  CELLID home{};
  uint16_t max_use = 0;
  uint16_t cur_use = 0;
  STATUS status = STATUS_SUCCESS;
};

// A volume and the drives that can mount it.
struct MountEntry {
  VOLID vol{};
  STATUS status = STATUS_SUCCESS;
  std::vector<DriveEntry> drives;
};

struct RequestEntry {
  MESSAGE_ID request = 0;
  COMMAND command{};
  STATUS status = STATUS_SUCCESS;
};

struct PoolEntry {
  POOL id = 0;
  uint32_t volume_count = 0;
  uint32_t low_water_mark = 0;
  uint32_t high_water_mark = 0;
  uint32_t attributes = 0;
  STATUS status = STATUS_SUCCESS;
};

struct ScratchEntry {
  VOLID vol{};
  MEDIA_TYPE media = 0;
  CELLID home{};
  POOL pool = 0;
  STATUS status = STATUS_SUCCESS;
};

// A pool and the drives for which it holds a scratch volume they can take.
struct MountScratchEntry {
  POOL pool = 0;
  STATUS status = STATUS_SUCCESS;
  std::vector<DriveEntry> drives;
};

struct MediaEntry {
  MEDIA_TYPE code = 0;
  std::string name;
  CLN_CART_CAPABILITY clean = CLN_CART_NEVER;
  int32_t max_cleaning_usage = 0;
  std::vector<DRIVE_TYPE> drive_types;  // that read it
};

struct DriveTypeEntry {
  DRIVE_TYPE code = 0;
  std::string name;
  std::vector<MEDIA_TYPE> media;  // that it reads
};

// The answer to a query of `type`: the entries of that type (the server,
// the media table or one list); a TYPE that is no query refuses the whole
// request (`invalid_type`).
struct QueryResult {
  TYPE type = TYPE_NONE;
  bool invalid_type = false;
  ComponentEntry server;
  std::vector<MediaEntry> media;
  std::vector<DriveTypeEntry> drive_types;
  std::vector<AcsEntry> acss;
  std::vector<LsmEntry> lsms;
  std::vector<CapEntry> caps;
  std::vector<DriveEntry> drives;
  std::vector<PortEntry> ports;
  std::vector<VolumeEntry> volumes;
  std::vector<CleanEntry> cleaning;
  std::vector<MountEntry> mounts;
  std::vector<RequestEntry> requests;
  std::vector<PoolEntry> pools;
  std::vector<ScratchEntry> scratch;
  std::vector<MountScratchEntry> mount_scratch;
};

}  // namespace ssisim::library

#endif
