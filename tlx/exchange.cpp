/*
 * Carries one request to the gateway and its responses back, within the deadline held in Context.
 * exchange() arms the watchdog around the submission and around each wait for a response, so a
 * call that hangs still ends with a report, and disarms it when the call returns. It submits once,
 * then reads until a final response, a failure or the deadline, handing fitting records to the
 * caller's accept. The result is an Outcome, which report_failure turns into a message and an exit
 * status.
 */
#include "exchange.h"

#include <cmath>
#include <cstring>

#include "cancel.h"
#include "exit_status.h"
#include "watchdog.h"

// The status is the first four bytes, big-endian; the step through int32_t keeps the sign of a
// negative value.
STATUS Record::status() const { return static_cast<STATUS>(static_cast<int32_t>(load_be32(bytes))); }

namespace {

SEQ_NO st_next_packet_id = 1;

Outcome st_outcome(int exit_status, STATUS status, std::string reason) {
  Outcome o;
  o.exit_status = exit_status;
  o.status = status;
  o.reason = std::move(reason);
  return o;
}

std::string st_seconds(double s) {
  char text[32];
  // Rounds to a tenth, and %g drops a zero fraction: 29.96 becomes "30" and 0.25 becomes "0.3".
  std::snprintf(text, sizeof text, "%g", std::round(s * 10) / 10);
  return text;
}

// Arms the watchdog for `seconds` with the message of a gateway that did
// not answer.
void st_arm(const Context& ctx, const std::string& what, double seconds, const std::string& reason) {
  // The whole report is built before arming, since the watchdog is given finished text.
  // no_answer_stdout wins over the JSON document; in text format without it, the text for standard
  // output is empty.
  Output out = ctx.output();
  std::string message = (ctx.command.empty() ? what : ctx.command) + ": " +
                        (ctx.watchdog_message.empty() ? reason : ctx.watchdog_message);
  std::string to_stdout;
  if (ctx.no_answer_stdout)
    to_stdout = ctx.no_answer_stdout(message);
  else if (out.json())
    to_stdout = out.error_document(EXIT_NO_ANSWER, message, nullptr,
                                   ctx.watchdog_extra.is_object() ? &ctx.watchdog_extra : nullptr);
  watchdog_arm(seconds, Output::error_line(message), to_stdout, ctx.no_answer_exit);
}

// Whether the submission failed because nothing could be sent in this
// packet version or with these arguments (a usage error), rather than for
// want of a gateway.
bool st_refused_before_sending(STATUS status) {
  switch (status) {
    case STATUS_INVALID_VALUE:
    case STATUS_INVALID_COMMAND:
    case STATUS_INVALID_TYPE:
    case STATUS_INVALID_MEDIA_TYPE:
    case STATUS_COUNT_TOO_SMALL:
    case STATUS_COUNT_TOO_LARGE: return true;
    default: return false;
  }
}

}  // namespace

Outcome exchange(const Context& ctx, const std::string& what, const Submit& submit, const Accept& accept) {
  std::string gone = "no answer from the gateway at socket " + ctx.socket_name() + " within " +
                     st_seconds(ctx.limit()) + " s";
  double left = ctx.remaining();
  if (left <= 0) return st_outcome(EXIT_NO_ANSWER, STATUS_SUCCESS, gone);

  // Each exchange takes a new number, by which the loop below tells its own responses from late
  // ones to an earlier request.
  SEQ_NO packet_id = st_next_packet_id++;
  double submit_bound = left < SUBMIT_LIMIT_SECONDS ? left : SUBMIT_LIMIT_SECONDS;
  st_arm(ctx, what, submit_bound,
         "the gateway at socket " + ctx.socket_name() + " did not take the request within " + st_seconds(submit_bound) +
             " s");
  STATUS status = submit(packet_id);
  watchdog_disarm();
  if (status != STATUS_SUCCESS) {
    if (st_refused_before_sending(status))
      return st_outcome(EXIT_USAGE, status, std::string("the request cannot be sent: ") + acs_status(status));
    return st_outcome(EXIT_NO_ANSWER, status,
                      "the gateway at socket " + ctx.socket_name() + " did not take the request (" +
                          acs_status(status) + ")");
  }

  REQ_ID request_id = 0;
  bool acknowledged = false;
  for (;;) {
    left = ctx.remaining();
    if (left <= 0) {
      // The request id comes with the acknowledgement, so before that there is no id to cancel by.
      if (acknowledged && ctx.cancel_when_late) return cancel_late(ctx, request_id, gone);
      return st_outcome(EXIT_NO_ANSWER, STATUS_SUCCESS, gone);
    }
    // acs_response waits whole seconds; the watchdog stands behind it.
    st_arm(ctx, what, left + 1.0, gone);
    Record record;
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    // Rounded up so that the wait is never 0: with 4.2 s left it waits 5 s, and the watchdog is
    // set for 5.2 s.
    int wait = static_cast<int>(std::ceil(left));
    status = acs_response(wait, &seq, &req, &type, record.bytes);
    watchdog_disarm();

    if (status == STATUS_PENDING || (type == RT_NONE && status == STATUS_SUCCESS)) continue;
    // Checked ahead of the sequence number, so a failed read ends the exchange whichever request
    // it belonged to.
    if (status == STATUS_IPC_FAILURE) return st_outcome(EXIT_NO_ANSWER, status, "reading the response failed");
    if (status == STATUS_PROCESS_FAILURE)
      return st_outcome(EXIT_NO_ANSWER, status, "the response could not be unpacked (see the message above)");
    if (seq != packet_id) continue;  // an answer to an earlier request
    if (type == RT_ACKNOWLEDGE) {
      request_id = req;
      acknowledged = true;
      continue;
    }
    if (status != STATUS_SUCCESS && type == RT_INTERMEDIATE)
      return st_outcome(EXIT_NO_ANSWER, status,
                        std::string("an intermediate response could not be read (") + acs_status(status) + ")");
    if (status != STATUS_SUCCESS) {
      Outcome o = st_outcome(EXIT_REFUSED, status, "");
      o.request_id = request_id;
      return o;
    }
    // The library's status can be success while the record's own status is a refusal, so both are
    // looked at.
    if (type == RT_FINAL && record.status() != STATUS_SUCCESS) {
      Outcome o = st_outcome(EXIT_REFUSED, record.status(), "");
      o.request_id = request_id;
      // The record may still tell which element failed.
      std::string misfit = accept(type, record);
      // A record that does not fit outranks the refusal: the outcome becomes EXIT_NO_ANSWER and
      // the refusal's status is dropped.
      if (!misfit.empty())
        return st_outcome(EXIT_NO_ANSWER, STATUS_SUCCESS, "the response does not fit the request: " + misfit);
      return o;
    }
    std::string misfit = accept(type, record);
    if (!misfit.empty())
      return st_outcome(EXIT_NO_ANSWER, STATUS_SUCCESS, "the response does not fit the request: " + misfit);
    // An accepted intermediate response goes on to another round, under the same deadline.
    if (type == RT_FINAL) {
      Outcome o = st_outcome(EXIT_OK, STATUS_SUCCESS, "");
      o.request_id = request_id;
      return o;
    }
  }
}

int report_failure(const Context& ctx, const std::string& what, const Outcome& outcome) {
  return report_failure(ctx.output(), what, outcome);
}

int report_failure(const Output& out, const std::string& what, const Outcome& outcome) {
  // Meant for failed outcomes: anything but a refusal or a usage error, EXIT_OK included, is
  // reported as no answer.
  switch (outcome.exit_status) {
    case EXIT_REFUSED: return out.refused(what, outcome.status);
    case EXIT_USAGE: return out.usage(what + ": " + outcome.reason);
    default:
      if (outcome.cancelled) {
        Json late = {{"request_id", outcome.request_id}, {"cancelled", *outcome.cancelled}};
        return out.no_answer(what, outcome.reason, &late);
      }
      return out.no_answer(what, outcome.reason);
  }
}
