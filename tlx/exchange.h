// One request and its responses, bounded in time, on the public client API.
//
// The request is submitted within a short bound of its own (a gateway that
// does not take connections is not going to answer), then its responses are
// read until the final one or the invocation's deadline. Responses of other
// requests of this process (a late answer to an earlier query) are skipped.
#ifndef TOLMA_TLX_EXCHANGE_H
#define TOLMA_TLX_EXCHANGE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "acsapi.h"
#include "context.h"

// How long the gateway gets to take a request, at most.
constexpr double SUBMIT_LIMIT_SECONDS = 5.0;

// The result record of one response, aligned for any view of it.
struct Record {
  alignas(8) unsigned char bytes[ACS_RESPONSE_BUFFER_SIZE];
  // The status at the start of every result record.
  STATUS status() const;
};

// Submits the request under the given sequence number.
using Submit = std::function<STATUS(SEQ_NO packet_id)>;
// Takes an intermediate or final result record; returns an empty string when
// it fits what was asked, else why it does not.
using Accept = std::function<std::string(ACS_RESPONSE_TYPE type, const Record& record)>;

struct Outcome {
  int exit_status = 0;             // EXIT_OK, EXIT_REFUSED, EXIT_USAGE or EXIT_NO_ANSWER
  STATUS status = STATUS_SUCCESS;  // the server's status when refused
  std::string reason;              // why, when not EXIT_OK or EXIT_REFUSED
  REQ_ID request_id = 0;           // the server's request id from the acknowledgement
  // After a timeout of an acknowledged request: whether the cancel that
  // followed took it back (false: it may still complete).
  std::optional<bool> cancelled;
  bool ok() const { return exit_status == 0; }
};

// Runs one request. `what` names it in messages ("mount"). The caller has
// started the context's clock. When the clock runs out after the server
// acknowledged the request, the request is cancelled (cancel.h).
Outcome exchange(const Context& ctx, const std::string& what, const Submit& submit, const Accept& accept);

// Reports an outcome other than success through the context's output, and
// returns its exit status.
int report_failure(const Context& ctx, const std::string& what, const Outcome& outcome);
// The same through `out` (Output("text") once a streamed report has begun
// on standard output: the failure then goes to standard error alone).
int report_failure(const Output& out, const std::string& what, const Outcome& outcome);

#endif
