// Client API, response side: reading and classifying responses and the
// result records they are delivered in.
//
// After a request function returned STATUS_SUCCESS, call acs_response until
// it reports RT_FINAL for the request's sequence number (or fails).
// Responses of several outstanding requests may arrive interleaved; each
// call returns whichever message arrives next.
//
// Counts from the server. Every list count in a response body is checked
// before anything is copied: a count larger than the result record holds
// (42 list entries, 165 drives of a mount or scratch-mount entry, 42 media
// or drive types of the media table, the query entries of acs_query.h), a
// count whose entries would run past the message's byte count, and a
// version 3 mount or scratch-mount entry whose drive count exceeds 165 are
// all refused the same way: the message log gets one line naming the
// function, the count and its bound ("acs_response: list count 43 exceeds
// 42, response refused", "...: query count 3 runs past the message of 312
// bytes, response refused"), and the response is reported as
// STATUS_PROCESS_FAILURE with the caller's buffer untouched. A body too
// short for the fields its command carries is refused alike ("...: message
// of 274 bytes is too short for its body, response refused"). A lying count
// is never taken for a shorter answer; nothing is read past the message or
// written past the record or the caller's 4096 bytes.
#ifndef TOLMA_ACSAPI_RESPONSE_H
#define TOLMA_ACSAPI_RESPONSE_H

#include "c_compat.h"

#include "acs_query.h"
#include "acs_responses.h"
#include "defs.h"
#include "identifier.h"

// The sequence number an application gives a request; every response to the
// request carries it back.
typedef uint16_t SEQ_NO;
// The request id the server assigns (reported with the acknowledgement).
typedef MESSAGE_ID REQ_ID;

enum ACS_RESPONSE_TYPE TOLMA_ENUM_BASE {
  RT_FIRST = 0,         // lower bound; never returned
  RT_ACKNOWLEDGE = 1,   // the server accepted the request and assigned it a request id
  RT_INTERMEDIATE = 2,  // a partial result; more responses follow
  RT_NONE = 3,          // no response was read (time-out, set-up or read failure)
  RT_FINAL = 4,         // the last response of the request
  RT_LAST = 5,          // upper bound; never returned
};
TOLMA_C_TYPEDEF(enum, ACS_RESPONSE_TYPE);

// The size of the buffer acs_response fills: room for a whole message.
TOLMA_CONSTANT(int, ACS_RESPONSE_BUFFER_SIZE, MAX_MESSAGE_SIZE);

TOLMA_EXTERN_C_BEGIN

// Reads one response.
//   timeout   seconds to wait: negative waits without limit, 0 polls.
//   seq_nmbr  out: the response's packet_id (the request's sequence number).
//   req_id    out: the server's request id for an acknowledgement, else 0.
//   type      out: RT_ACKNOWLEDGE, RT_INTERMEDIATE, RT_FINAL, or RT_NONE when
//             nothing was read.
//   buffer    at least 4096 bytes: the whole message for RT_ACKNOWLEDGE, the
//             command's result record for RT_INTERMEDIATE and RT_FINAL.
// Results:
//   STATUS_SUCCESS         a response was read and delivered. A final IDLE
//                          response returns its own status instead
//                          (STATUS_DONE, for instance) when it arrived in
//                          packet version 4.
//   STATUS_PENDING         nothing arrived within the timeout (RT_NONE).
//   STATUS_IPC_FAILURE     the wait or the read failed (RT_NONE).
//   STATUS_PROCESS_FAILURE the message lacks the EXTENDED option (type,
//                          seq_nmbr and req_id not written), or its body
//                          cannot be unpacked (unknown command or TYPE, a
//                          count that does not fit; see above). The buffer
//                          is then untouched, but for a vary response of an
//                          unknown TYPE, whose status, state and count are
//                          written.
//   any other status       a final response (or an intermediate response
//                          that could not be brought to version 4) whose
//                          status is not a success: the server's error
//                          status, STATUS_INVALID_VERSION, a conversion
//                          failure; buffer untouched.
// A parameter that a path does not write keeps its previous value; a null
// out-parameter is refused with STATUS_INVALID_VALUE before anything is
// read.
TOLMA_API STATUS acs_response(int timeout, SEQ_NO* seq_nmbr, REQ_ID* req_id, ACS_RESPONSE_TYPE* type, void* buffer);

// The printable name of a response type ("RT_FINAL"); "RT_LAST" for 0 and
// for every value outside the table. The text of an unknown value is a
// static buffer that the next such call overwrites.
TOLMA_API const char* acs_type_response(ACS_RESPONSE_TYPE type);

TOLMA_EXTERN_C_END

#endif
