/*
 * Turns one received message into version 4 responses, and later converts those responses to the
 * version the client speaks. answer_request drops messages with no usable extended header,
 * converts the rest up to version 4 and hands them to the profile, or builds a lone final response
 * when conversion refuses them. lower_responses is the way back. Both take the client's version as
 * it stood in the received header.
 */
#include "gateway/dispatch.h"

#include "acs_responses.h"
#include "be.h"
#include "cl_names.h"
#include "message_header.h"
#include "protocol/convert.h"

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);

Response st_status_final(const Request& request, STATUS status, TYPE type) {
  uint8_t body[sizeof(RESPONSE_STATUS)];
  put_response_status(body, status, type);
  return make_final(request, body, sizeof body);
}

}  // namespace

void lower_responses(const Request& request, int32_t wire_version, ResponseList& responses, ResponseList& out,
                     std::vector<std::string>& notes) {
  bool known_version = wire_version >= VERSION2 && wire_version <= VERSION4;
  for (Response& r : responses) {
    // Checked before anything touches the header: the version store below writes at a fixed offset
    // and needs a full header in the buffer.
    if (r.size() < HEADER || r.size() > MAX_RESPONSE_SIZE) {
      notes.push_back("a response of " + std::to_string(r.size()) + " bytes to " + cl_command(request.command()) +
                      " dropped");
      continue;
    }
    STATUS s = STATUS_SUCCESS;
    if (known_version) {
      s = response_from_v4(r, wire_version);
    } else {
      // With a version outside VERSION2 to VERSION4 no conversion is tried; only the header's
      // version field is set, so the client sees the number it sent.
      store_be32(r.data() + offsetof(MESSAGE_HEADER, version), static_cast<uint32_t>(wire_version));
    }
    if (s != STATUS_SUCCESS) {
      // The request ends with a final response that gives the reason.
      notes.push_back(std::string("a response to ") + cl_command(request.command()) + " cannot be given in version " +
                      std::to_string(wire_version) + ": " + cl_status(s));
      Response final_response = st_status_final(request, s, TYPE_NONE);
      response_from_v4(final_response, wire_version);
      out.push_back(std::move(final_response));
      return;
    }
    // Moved out, so the caller's `responses` must not be read again afterwards.
    out.push_back(std::move(r));
  }
}

void answer_request(Profile& profile, const uint8_t* message, std::size_t length, MESSAGE_ID message_id,
                    Answer& answer) {
  if (message == nullptr || length < HEADER) {
    answer.notes.push_back("a message too short for a message header; not answered");
    return;
  }
  if ((message[offsetof(MESSAGE_HEADER, message_options)] & EXTENDED) == 0) {
    answer.notes.push_back("a message without an extended message header; not answered");
    return;
  }
  // Taken from the bytes as received, before conversion: the media query test and
  // request.wire_version need the client's own version.
  auto wire_version = static_cast<int32_t>(load_be32(message + offsetof(MESSAGE_HEADER, version)));

  std::vector<uint8_t> v4;
  STATUS status = request_to_v4(message, length, v4);
  Request request;
  request.wire_version = wire_version;
  ResponseList responses;
  if (status == STATUS_SUCCESS) {
    answer.accepted = true;
    request.message = v4.data();
    request.length = v4.size();
    request.message_id = message_id;
    if (request.command() == COMMAND_QUERY && wire_version < VERSION4 &&
        load_be32(request.body()) == static_cast<uint32_t>(TYPE_MIXED_MEDIA_INFO)) {
      // Older versions know no media query.
      responses.push_back(st_status_final(request, STATUS_INVALID_TYPE, TYPE_MIXED_MEDIA_INFO));
    } else {
      profile.answer(request, responses);
    }
  } else {
    // Refused: a final response alone, in the header the request came with.
    request.message = message;
    // The refused body was never converted, so the request ends at its header, which the length
    // check above guarantees is present.
    request.length = HEADER;
    responses.push_back(st_status_final(request, status, TYPE_NONE));
    answer.notes.push_back(std::string("request ") + cl_command(request.command()) + " refused: " + cl_status(status));
  }
  answer.responses = std::move(responses);
}

}  // namespace ssisim
