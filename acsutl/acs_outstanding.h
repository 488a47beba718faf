// The requests this process has sent whose final response has not come.
// acs_response takes a response only when it belongs to one of them; any
// other message on the own socket (a response left over for an earlier
// owner of the port, or one that no request of this process asked for) is
// logged and dropped.
//
// A request is known by its packet id and command, and by the message id of
// its acknowledgement once that came; a response must come from the SSI the
// requests went to (the return socket of its IPC header names it). The
// protocol carries no secret: a local process that knows or guesses these
// and writes the SSI's socket name into its header can still forge a
// response.
#ifndef TOLMA_ACS_OUTSTANDING_H
#define TOLMA_ACS_OUTSTANDING_H

#include <cstdint>

#include "defs.h"

// Requests remembered at most; beyond that the oldest is forgotten.
constexpr int ACS_MAX_OUTSTANDING = 4096;

// Remembers a request that went out.
void acs_outstanding_add(uint16_t packet_id, COMMAND command);

// Whether the message (as read, `byte_count` bytes) is a response to an
// outstanding request. An acknowledgement records the request's message id
// (a second one with another message id is not taken), a final response
// ends the request; a message without the extended header changes nothing.
bool acs_outstanding_take(const uint8_t* message, int byte_count);

// Whether the message (as read, `byte_count` bytes) names the SSI socket
// the requests go to (acs_get_sockname) as its return socket. Socket names
// are decimal port numbers: leading zeros do not make another name.
bool acs_from_ssi(const uint8_t* message, int byte_count);

// How many requests are outstanding.
int acs_outstanding_count();

// Forgets every outstanding request.
void acs_outstanding_clear();

#endif
