// What the status server asks of the library profile, always on the event
// loop's thread: a copy of the library as it stands, a cartridge put into a
// CAP, and a return to the inventory the run started from.
#ifndef SSISIM_LIBRARY_CONTROL_H
#define SSISIM_LIBRARY_CONTROL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/model.h"

namespace ssisim {

struct LibraryView {
  std::string profile;  // the profile's name; the model is empty unless it is a library
  bool library = false;
  library::Model model;
  int64_t commits = 0;      // state-file saves since the start
  std::size_t pending = 0;  // requests waiting for their final response
};

struct ControlResult {
  enum Code { ok, not_found, invalid, conflict, failed } code = ok;
  std::string message;  // why, when not ok
};

class LibraryControl {
 public:
  virtual ~LibraryControl() = default;
  virtual LibraryView view() const = 0;
  // A cartridge labelled `label` waits in the CAP to be entered.
  virtual ControlResult put_in_cap(const CAPID& cap, std::string_view label) = 0;
  // The library as the inventory describes it (the state file follows).
  // Refused while requests are pending.
  virtual ControlResult reset() = 0;
};

}  // namespace ssisim

#endif
