// The answers of a profile that leave after answer() returned.
#ifndef SSISIM_PROTOCOL_DEFERRED_ANSWERS_H
#define SSISIM_PROTOCOL_DEFERRED_ANSWERS_H

#include <chrono>
#include <optional>
#include <vector>

#include "defs.h"
#include "protocol/profile.h"

namespace ssisim {

// Answers that leave after answer() returned.
//
// A profile that implements this interface may end answer() after the
// acknowledgement (and any intermediate responses) without a final
// response; the request is then pending. Its remaining responses are handed
// out later by poll_deferred, tagged with the request's message_id. They
// become ready when a time passes (next_deadline), as a consequence of
// another request (a lock that was waited for is released) or when work on
// another thread ends (ready_fd): the core calls poll_deferred after every
// answer(), whenever next_deadline has passed and whenever ready_fd is
// readable, and delivers each response to the return socket of the request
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
  // Answers may also become ready on another thread (a save of the
  // profile's state that runs there): this descriptor is then readable
  // until poll_deferred has taken them, and the core polls it and calls
  // poll_deferred when it is. -1: none.
  virtual int ready_fd() const { return -1; }
  // Such work runs now, and ready_fd() will become readable when it ends.
  virtual bool working_elsewhere() const { return false; }
  // The client of this pending request is gone (another process owns its
  // return socket now): the request is cancelled as a cancel request would
  // cancel it. Nothing of it is delivered any more; the core drops whatever
  // poll_deferred still hands out for it.
  virtual void abandon(MESSAGE_ID message_id) { (void)message_id; }
};

}  // namespace ssisim

#endif
