// What the library's commands come to before any byte is written: the
// statuses, the entries and how many of them go into each response.
// library_encoder.h writes them as response records.
#ifndef SSISIM_LIBRARY_RESULTS_H
#define SSISIM_LIBRARY_RESULTS_H

#include <cstddef>
#include <vector>

#include "defs.h"
#include "identifier.h"
#include "library_model.h"

namespace ssisim::library {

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

}  // namespace ssisim::library

#endif
