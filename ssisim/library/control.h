// What the status server asks of the library profile, always on the event
// loop's thread: a read of the library as it stands, a cartridge put into a
// CAP, and a return to the inventory the run started from.
//
// A read hands the callback the model itself, not a copy: the callback
// takes what its document shows (a few counters, a page of volumes) and
// returns, and the document is written afterwards on another thread. The
// loop waits for the callback, so it must cost what it takes, never the
// size of the library.
#ifndef SSISIM_LIBRARY_CONTROL_H
#define SSISIM_LIBRARY_CONTROL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/model.h"

namespace ssisim {

// A request waiting for its final response: a timed one (a mount, a
// dismount, an enter, ...) or a lock request waiting for its lock.
struct PendingWork {
  MESSAGE_ID message_id = 0;
  COMMAND command{};
  std::string volume;  // the volume it names; empty when none
  bool has_drive = false;
  DRIVEID drive{};  // the drive it names, when has_drive
  bool waits_for_lock = false;
};

// The library during a read. Valid only while the read's callback runs.
struct LibraryReading {
  std::string_view profile;  // the profile's name; the model is empty unless it is a library
  bool library = false;
  const library::Model& model;
  int64_t commits = 0;      // state-file saves since the start
  std::size_t pending = 0;  // requests waiting for their final response
  // The first `max` of those requests, timed ones first; costs what it
  // returns.
  std::function<std::vector<PendingWork>(std::size_t max)> pending_work;
};

// A copy of the whole library, for tests and for what must outlive a read.
// It costs the library's size in time and memory: the status server reads
// through LibraryControl::read instead.
struct LibraryView {
  std::string profile;
  bool library = false;
  library::Model model;
  int64_t commits = 0;
  std::size_t pending = 0;
};

struct ControlResult {
  enum Code { ok, not_found, invalid, conflict, failed } code = ok;
  std::string message;  // why, when not ok
};

class LibraryControl {
 public:
  virtual ~LibraryControl() = default;
  // Calls `fn` once with the library as it stands.
  virtual void read(const std::function<void(const LibraryReading&)>& fn) const = 0;
  // A cartridge labelled `label` waits in the CAP to be entered.
  virtual ControlResult put_in_cap(const CAPID& cap, std::string_view label) = 0;
  // The library as the inventory describes it (the state file follows).
  // Refused while requests are pending.
  virtual ControlResult reset() = 0;

  LibraryView view() const {
    LibraryView v;
    read([&v](const LibraryReading& r) {
      v = LibraryView{std::string(r.profile), r.library, r.model, r.commits, r.pending};
    });
    return v;
  }
};

}  // namespace ssisim

#endif
