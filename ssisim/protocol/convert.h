// Packet versions on the server side of the SSI: requests arrive in version
// 2, 3 or 4 and are raised to version 4 before a profile sees them; the
// profile's version 4 responses are lowered to the version the request came
// in. Both directions are the mirror images of the client's converters.
//
// Messages here start with the MESSAGE_HEADER; the IPC header is not part of
// them. Every count read from a message is bounded by 42 entries and by the
// message's length.
#ifndef SSISIM_PROTOCOL_CONVERT_H
#define SSISIM_PROTOCOL_CONVERT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "defs.h"

namespace ssisim {

// Raises the request in `message` (`length` bytes, header version 2, 3 or 4)
// to version 4 and checks it. On STATUS_SUCCESS `out` holds the version 4
// request at the full fixed size of its command (unused entries zero).
// Otherwise the result is the STATUS for the final response:
// STATUS_MESSAGE_TOO_SMALL (shorter than the header, or than the body the
// command and its count need), STATUS_INVALID_MESSAGE (no EXTENDED bit),
// STATUS_INVALID_VERSION, STATUS_INVALID_COMMAND, STATUS_INVALID_TYPE,
// STATUS_COUNT_TOO_LARGE (a count above 42).
STATUS request_to_v4(const uint8_t* message, std::size_t length, std::vector<uint8_t>& out);

// Lowers a version 4 response (`response`, rewritten in place, its size the
// message length) to `version` (2, 3 or 4). STATUS_SUCCESS, or
// STATUS_INVALID_TYPE for a query body that the older version cannot carry,
// STATUS_MESSAGE_TOO_LARGE when the older form would not fit a message.
STATUS response_from_v4(std::vector<uint8_t>& response, int32_t version);

// The length of the version 4 request body of `command` (given its extended
// options for EJECT and ENTER); 0 for commands a client cannot send.
std::size_t v4_request_body_size(COMMAND command, uint32_t extended_options);

// Whether `command` is one a client sends as a request.
bool is_request_command(int32_t command);

}  // namespace ssisim

#endif
