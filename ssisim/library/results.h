// What the library's commands come to before any byte is written: the
// statuses, the entries and how many of them go into each response.
// encoder.h writes them as response records.
#ifndef SSISIM_LIBRARY_RESULTS_H
#define SSISIM_LIBRARY_RESULTS_H

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "defs.h"
#include "identifier.h"
#include "library/model.h"
#include "library/query_results.h"

namespace ssisim::library {

// Room for a DRIVEID or a VOLID record.
constexpr std::size_t RESOURCE_ID_SIZE = sizeof(DRIVEID) > sizeof(VOLID) ? sizeof(DRIVEID) : sizeof(VOLID);

// What the message header adds to a request body.
struct Asked {
  LOCKID lock_id = 0;
  uint8_t options = 0;    // the message options
  uint32_t extended = 0;  // the extended options
};

// A mount or a dismount: the status names the drive (TYPE_DRIVE) or the
// volume (TYPE_VOLUME) or nothing.
struct MountResult {
  STATUS status = STATUS_SUCCESS;
  TYPE type = TYPE_NONE;
  VOLID vol{};
  DRIVEID drive{};
};

// A scratch mount: the status names the drive (TYPE_DRIVE), the pool asked
// for (TYPE_POOL) or nothing; `used` is the pool the volume came from.
struct ScratchMountResult {
  STATUS status = STATUS_SUCCESS;
  TYPE type = TYPE_NONE;
  POOL asked = 0;
  POOL used = 0;
  DRIVEID drive{};
  VOLID vol{};
};

// The status of one volume of a list; it names the volume, or the CAP of
// the answer where the list says so.
struct VolumeOutcome {
  VOLID vol{};
  STATUS status = STATUS_SUCCESS;
};

// Elements per response when the command sets no smaller number.
constexpr std::size_t LIST_PER_RESPONSE = MAX_ID_COUNT;

// An enter or an eject through a CAP; the status of the whole names the CAP.
struct CapResult {
  STATUS status = STATUS_SUCCESS;
  CAPID cap{};
  std::vector<VolumeOutcome> volumes;
  TYPE volumes_name = TYPE_VOLUME;  // TYPE_CAP: each volume's status names the CAP
  std::size_t per = LIST_PER_RESPONSE;
};

// One resource of a lock request and what became of it.
struct LockElement {
  std::string key;                       // drive key as text or the volume label
  uint8_t id[RESOURCE_ID_SIZE] = {};     // its DRIVEID or VOLID record
  STATUS status = STATUS_SUCCESS;        // STATUS_PENDING while waiting
  uint8_t other[RESOURCE_ID_SIZE] = {};  // with STATUS_DEADLOCK: the resource it is deadlocked with
};

// A lock, unlock or clear: the status of the whole names the lock id, and
// each element names its drive or volume, or with STATUS_DEADLOCK the
// resource it is deadlocked with.
struct LockResult {
  TYPE type = TYPE_DRIVE;  // TYPE_DRIVE or TYPE_VOLUME
  LOCKID lock_id = 0;
  STATUS whole = STATUS_SUCCESS;
  std::vector<LockElement> elements;
  bool waits = false;  // some element is STATUS_PENDING: the answer comes later
};

// A resource in the answer to a lock query.
struct LockInfo {
  uint8_t id[RESOURCE_ID_SIZE] = {};  // its DRIVEID or VOLID record
  STATUS status = STATUS_SUCCESS;
  LOCKID lock_id = 0;  // 0: not locked
  uint32_t held_seconds = 0;
  std::string user;
  uint32_t pending = 0;  // lock requests waiting for it
};

struct QueryLockResult {
  TYPE type = TYPE_DRIVE;
  std::vector<LockInfo> entries;
};

// An identifier of the library, as its record.
using Identifier = std::variant<ACS, LSMID, CAPID, PANELID, SUBPANELID, DRIVEID, PORTID, POOLID>;

// The status of one identifier of a list; it names that identifier as
// `type`.
struct IdOutcome {
  Identifier id;
  STATUS status = STATUS_SUCCESS;
  TYPE type = TYPE_NONE;
};

// A request answered by its status alone (idle, start).
struct StatusResult {
  STATUS status = STATUS_SUCCESS;
};

// Volumes made scratch volumes of `pool` (or no longer scratch); the status
// of the whole names the pool (TYPE_POOL) or nothing.
struct SetScratchResult {
  STATUS status = STATUS_SUCCESS;
  TYPE type = TYPE_NONE;
  POOL pool = 0;
  std::vector<VolumeOutcome> volumes;
};

// Volumes made cleaning cartridges of `max_use` uses (or no longer).
struct SetCleanResult {
  uint16_t max_use = 0;
  std::vector<VolumeOutcome> volumes;
};

struct DefinePoolResult {
  STATUS status = STATUS_SUCCESS;
  uint32_t low_water_mark = 0;
  uint32_t high_water_mark = 0;
  uint32_t attributes = 0;
  std::vector<IdOutcome> pools;
};

struct DeletePoolResult {
  std::vector<IdOutcome> pools;
};

struct SetCapResult {
  CAP_PRIORITY priority = 0;
  CAP_MODE mode = CAP_MODE_SAME;
  std::vector<IdOutcome> caps;
};

// A vary; a TYPE that cannot be varied refuses the whole request
// (`invalid_type`).
struct VaryResult {
  STATE state = STATE_ONLINE;
  TYPE type = TYPE_NONE;
  std::vector<IdOutcome> components;
  bool invalid_type = false;
};

// An audit: the components audited, and the volumes found, which leave in
// intermediate responses before the final one. The status of the whole
// names the CAP (TYPE_CAP) when the CAP refuses, nothing otherwise.
struct AuditResult {
  STATUS status = STATUS_SUCCESS;
  TYPE status_type = TYPE_NONE;
  TYPE type = TYPE_NONE;  // what was audited
  CAPID cap{};
  std::vector<IdOutcome> components;
  std::vector<VOLID> found;
  bool invalid_type = false;
};

// A cancel: the request named and whether it was found.
struct CancelResult {
  STATUS status = STATUS_SUCCESS;
  MESSAGE_ID request = 0;
};

}  // namespace ssisim::library

#endif
