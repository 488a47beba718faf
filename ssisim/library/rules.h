// The lookups and checks the library's commands share: whether the robot
// can reach a component, whether a lock refuses a request, which CAP a
// request means, where an entered cartridge goes.
#ifndef SSISIM_LIBRARY_RULES_H
#define SSISIM_LIBRARY_RULES_H

#include <string>
#include <vector>

#include "acs_requests.h"
#include "library/model.h"

namespace ssisim::library {

const Lsm* find_lsm(const Model& model, const LSMID& id);
const Acs* find_acs(const Model& model, ACS id);

// Whether the robot can reach an LSM: its ACS and the LSM online.
STATUS lsm_usable(const Model& model, const LSMID& id);

STATUS drive_usable(const Model& model, const Drive& d);

// A resource locked by another lock is refused: as in use when the request
// carries no lock id, as the wrong lock id when it carries one.
STATUS lock_check(const LockHold& hold, LOCKID request, bool drive);

// The drive `id` when it is in the library, usable and not locked against
// `lock`; null and the refusal in `s` otherwise.
Drive* usable_drive(Model& model, const DRIVEID& id, LOCKID lock, STATUS& s);

void move_to_drive(Volume& v, Drive& d);

// The CAP a request names; a negative CAP number picks the CAP of the
// highest priority (above 0) in the LSM, or in the ACS when the LSM is
// negative too; `prefer_loaded` prefers CAPs holding cartridges.
Cap* resolve_cap(Model& model, const CAPID& id, bool prefer_loaded, STATUS& status);

STATUS cap_usable(const Model& model, const Cap& c);

// Puts a cartridge into the first free cell of the CAP's LSM.
STATUS place(Model& model, const std::string& label, MEDIA_TYPE media, const Cap& cap);

// The media of cartridges entered without one: the first that is not
// only for cleaning.
MEDIA_TYPE default_media(const Model& model);

// Volumes of a range that are in the library, in label order.
std::vector<std::string> range_labels(const Model& model, const VOLRANGE& range, STATUS& s);

// Each volume range of a request: the labels of its volumes go to `label`,
// one by one; a range in error goes to `refused` with its first volume and
// the error.
template <typename Label, typename Refused>
void each_range_volume(const Model& model, const VOLRANGE* ranges, std::size_t count, Label label, Refused refused) {
  for (std::size_t i = 0; i < count; ++i) {
    STATUS s;
    std::vector<std::string> labels = range_labels(model, ranges[i], s);
    if (s != STATUS_SUCCESS) {
      VOLID first = ranges[i].start_vol_id;
      first.external_label[EXTERNAL_LABEL_SIZE] = '\0';
      refused(first, s);
    }
    for (const std::string& l : labels) label(l);
  }
}

}  // namespace ssisim::library

#endif
