// Cancelling a request the server is working on: tlx cancel, and the
// cancel an exchange sends when its time is up after the server took the
// request.
#ifndef TOLMA_TLX_CANCEL_H
#define TOLMA_TLX_CANCEL_H

#include "exchange.h"

// How long a late cancel waits for its answer.
constexpr double CANCEL_WAIT_SECONDS = 5.0;

// Asks the server to cancel request `request_id`. On success `cancel_status`
// is the server's answer: STATUS_SUCCESS when it cancelled the request,
// else why not (STATUS_MESSAGE_NOT_FOUND: no such request is running).
Outcome cancel_request(const Context& ctx, REQ_ID request_id, STATUS& cancel_status);

// The end of an exchange whose time ran out after the server acknowledged
// request `request_id`: cancels it, waiting at most CANCEL_WAIT_SECONDS,
// and returns the no-answer outcome that says which happened.
Outcome cancel_late(const Context& ctx, REQ_ID request_id, const std::string& gone);

#endif
