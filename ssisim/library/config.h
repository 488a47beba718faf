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
#ifndef SSISIM_PROFILE_LIBRARY_H
#define SSISIM_PROFILE_LIBRARY_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs.h"
#include "protocol/faults.h"
#include "protocol/profile.h"

namespace ssisim {

// Answers that leave after answer() returned.
//
// A profile that implements this interface may end answer() after the
// acknowledgement (and any intermediate responses) without a final
// response; the request is then pending. Its remaining responses are handed
// out later by poll_deferred, tagged with the request's message_id. They
// become ready either when a time passes (next_deadline) or as a consequence
// of another request (a lock that was waited for is released): the core
// calls poll_deferred after every answer() and whenever next_deadline has
// passed, and delivers each response to the return socket of the request
// with that message_id, converted to that request's version, as it does for
// the responses of answer(). After a request's final response the core may
// forget the request.
class DeferredAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  struct Deferred {
    MESSAGE_ID message_id = 0;
    Response response;
  };
  virtual ~DeferredAnswers() = default;
  // The earliest time at which poll_deferred has something to hand out, if
  // a timed request is pending.
  virtual std::optional<Clock::time_point> next_deadline() const = 0;
  // Appends the responses ready at `now`, in the order they are to leave.
  virtual void poll_deferred(Clock::time_point now, std::vector<Deferred>& out) = 0;
  // Whether a request with this message_id is still pending here; the core
  // gives no new request an id that is held.
  virtual bool holds(MESSAGE_ID message_id) const {
    (void)message_id;
    return false;
  }
};

struct LibraryConfig {
  std::string inventory_path;  // the library to start from
  std::string state_path;      // empty: no persistence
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
// DeferredAnswers and LibraryControl (http_control.h).
std::unique_ptr<Profile> make_library_profile(const LibraryConfig& config, std::string& error);

}  // namespace ssisim

#endif
