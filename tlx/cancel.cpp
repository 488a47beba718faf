/*
 * Asks the server to cancel a running request and puts the result into words. The plain cancel
 * passes the server's verdict back through a reference, apart from the outcome of the exchange
 * itself. The late cancel calls it with a context and clock of its own, and folds whatever happens
 * into one outcome.
 */
#include "cancel.h"

#include <cstring>

#include "exit_status.h"

Outcome cancel_request(const Context& ctx, REQ_ID request_id, STATUS& cancel_status) {
  cancel_status = STATUS_SUCCESS;
  return exchange(
      ctx, "cancel", [request_id](SEQ_NO id) { return acs_cancel(id, request_id); },
      [request_id, &cancel_status](ACS_RESPONSE_TYPE type, const Record& record) -> std::string {
        if (type != RT_FINAL) return "an intermediate response to a cancel";
        CANCEL_RESPONSE r;
        std::memcpy(&r, record.bytes, sizeof r);
        // An answer about another request is turned down, so its status is not taken for this
        // one's.
        if (r.req_id.get() != request_id)
          return "it names request " + std::to_string(r.req_id.get()) + ", not " + std::to_string(request_id);
        cancel_status = r.cancel_status;
        return "";
      });
}

Outcome cancel_late(const Context& ctx, REQ_ID request_id, const std::string& gone) {
  // Working on a copy leaves the caller's clock and settings alone. Clearing cancel_when_late
  // keeps this cancel from setting off another.
  Context late = ctx;
  late.cancel_when_late = false;
  late.timeout.reset();
  late.start_clock(CANCEL_WAIT_SECONDS);
  std::string id = "request " + std::to_string(request_id);
  std::string unanswered = "the cancel was not answered within " +
                           std::to_string(static_cast<int>(CANCEL_WAIT_SECONDS)) + " s";
  late.watchdog_message = gone + "; " + id + " may still complete (" + unanswered + ")";
  late.watchdog_extra = {{"request_id", request_id}, {"cancelled", false}};
  STATUS cancel_status = STATUS_SUCCESS;
  Outcome c = cancel_request(late, request_id, cancel_status);

  Outcome o;
  // Stays no-answer even when the cancel succeeds, because the original request never got its
  // final response.
  o.exit_status = EXIT_NO_ANSWER;
  o.request_id = request_id;
  if (c.ok() && cancel_status == STATUS_SUCCESS) {
    o.cancelled = true;
    o.reason = gone + "; " + id + " was cancelled";
  } else {
    o.cancelled = false;
    std::string why;
    if (c.ok())
      why = std::string("the server answered the cancel with ") + acs_status(cancel_status);
    else if (c.exit_status == EXIT_REFUSED)
      why = std::string("the server refused the cancel: ") + acs_status(c.status);
    else if (c.exit_status == EXIT_NO_ANSWER && c.reason.rfind("no answer", 0) == 0)
      why = unanswered;
    else
      why = "the cancel failed: " + c.reason;
    o.reason = gone + "; " + id + " may still complete (" + why + ")";
  }
  return o;
}
