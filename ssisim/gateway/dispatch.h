// What the SSI answers to one request, apart from the sockets: the checks and
// the conversion up to version 4 and the profile's answer; and the
// conversion of each response down to the version its request came in,
// which every response passes on its way out (Server::send_responses).
#ifndef SSISIM_GATEWAY_DISPATCH_H
#define SSISIM_GATEWAY_DISPATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/profile.h"

namespace ssisim {

struct Answer {
  // The version 4 responses in the order they leave, each a message header
  // and body; lower_responses brings them to the request's version.
  ResponseList responses;
  // Lines for the log: why a request was refused or not answered, responses
  // that were dropped or replaced.
  std::vector<std::string> notes;
  // Whether the request passed the checks and reached the profile (it then
  // holds the message id it was given).
  bool accepted = false;
};

// `message`: the message header and body as received (no IPC header),
// `length` bytes. `message_id` is the request id to give the request if it is
// accepted. Messages that cannot be answered at all (shorter than a message
// header, no EXTENDED option) yield no response and a note.
void answer_request(Profile& profile, const uint8_t* message, std::size_t length, MESSAGE_ID message_id,
                    Answer& answer);

// Converts version 4 responses to a request down to `wire_version` and
// appends them to `out`. `request` supplies the header for a final response
// that replaces a response the version cannot carry; the responses after it
// are dropped. Responses of a size outside 168..MAX_RESPONSE_SIZE are dropped.
void lower_responses(const Request& request, int32_t wire_version, ResponseList& responses, ResponseList& out,
                     std::vector<std::string>& notes);

}  // namespace ssisim

#endif
