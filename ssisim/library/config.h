// The `library` profile: a stateful virtual tape library behind the SSI.
//
// The library starts from an inventory file (docs/inventory.md) or from a
// state file that an earlier run left. Every request reads and changes that
// state as a library would: a mount moves the volume from its cell into the
// drive, a dismount puts it back, a scratch mount takes a volume out of a
// pool, enter and eject move cartridges through CAPs, locks are granted,
// wait and deadlock, and every query is computed from the state. With a
// state file every change is saved durably before the response that reports
// it is handed out.
//
// For testing clients, commands can be given a duration (the request stays
// pending, so cancel and the request query have something to act on) and a
// scripted failure status.
#ifndef SSISIM_LIBRARY_CONFIG_H
#define SSISIM_LIBRARY_CONFIG_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs.h"
#include "protocol/deferred_answers.h"
#include "protocol/faults.h"
#include "protocol/profile.h"

namespace ssisim {

struct LibraryConfig {
  std::string inventory_path;  // the library to start from
  std::string state_path;      // empty: no persistence
  std::string media_path;      // the cartridges' data and the drives' device paths (library/media.h); empty: none
  struct Delay {
    COMMAND command;
    std::chrono::milliseconds duration;
  };
  std::vector<Delay> delays;
  struct Failure {
    COMMAND command;
    STATUS status;
    int count = 0;  // how many requests fail; 0 is every one
  };
  std::vector<Failure> failures;
  // The rules in force while the profile runs: the failures and delays
  // above are added to it at the start, and the status server changes it.
  // Null: a table of the profile's own.
  std::shared_ptr<FaultTable> faults;
  // Time sources; tests replace them. `clock` times durations, `wall_seconds`
  // gives the lock times (seconds since the epoch).
  std::function<DeferredAnswers::Clock::time_point()> clock;
  std::function<int64_t()> wall_seconds;
  // Told about start-up choices the user may not expect (a saved state
  // used in place of the inventory given); may be empty.
  std::function<void(const std::string&)> warn;
};

// Reads "COMMAND=SECONDS" (seconds may have a fraction, e.g. MOUNT=2.5) into
// config.delays. COMMAND is the command's enumerator name without COMMAND_
// (MOUNT, MOUNT_SCRATCH, DISMOUNT, ...), in any case.
bool parse_library_delay(std::string_view text, LibraryConfig& config, std::string& error);
// Reads "COMMAND=STATUS_NAME" or "COMMAND=STATUS_NAME:COUNT" into
// config.failures; the STATUS_ prefix may be left out.
bool parse_library_failure(std::string_view text, LibraryConfig& config, std::string& error);

// The library profile, or null with a message in `error` when the inventory
// or the state file cannot be read. The returned profile also implements
// DeferredAnswers and LibraryControl (library/control.h).
std::unique_ptr<Profile> make_library_profile(const LibraryConfig& config, std::string& error);

}  // namespace ssisim

#endif
