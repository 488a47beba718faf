// Profiles: the library server behind the simulated SSI.
//
// The SSI core receives a request, converts it up to packet version 4,
// checks it (known command and version, a TYPE the command takes, counts of
// at most 42, a byte count that fits the command) and hands it to the active
// profile. The profile appends the version 4 responses to the request, in the
// order they are to leave: the acknowledgement first, then any intermediate
// responses, then exactly one final response. The core converts each one down
// to the version the request arrived in, puts an IPC header in front and
// delivers it to the request's return socket.
//
// A profile sees only requests that passed the checks; requests that fail
// them are answered by the core with a final response carrying the fitting
// STATUS. Profiles run on the single thread of the event loop and may keep
// state between requests.
#ifndef SSISIM_PROTOCOL_PROFILE_H
#define SSISIM_PROTOCOL_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "defs.h"
#include "identifier.h"
#include "message_header.h"

namespace ssisim {

// One response message: a version 4 MESSAGE_HEADER (168 bytes) followed by
// the body, without the IPC header. Its length is the vector's size; the IPC
// header added in front must keep the whole message within 4096 bytes, so a
// response is at most MAX_RESPONSE_SIZE bytes long.
using Response = std::vector<uint8_t>;
using ResponseList = std::vector<Response>;

constexpr std::size_t MAX_RESPONSE_SIZE = MAX_MESSAGE_SIZE - IPC_HEADER_SIZE;  // 4040

// One checked request in its version 4 form.
struct Request {
  const uint8_t* message = nullptr;  // MESSAGE_HEADER first, then the body
  std::size_t length = 0;            // bytes at `message`: 168 plus the body
  MESSAGE_ID message_id = 0;         // request id the server assigned to this request
  int32_t wire_version = VERSION4;   // version the request arrived in (2, 3 or 4)

  // Convenience readers of the message header.
  uint16_t packet_id() const;
  COMMAND command() const;
  uint8_t message_options() const;
  uint32_t extended_options() const;
  LOCKID lock_id() const;
  // The 4-byte field at `body_offset` of the body; 0 when it lies beyond.
  uint32_t body_u32(std::size_t body_offset) const;
  // The body, `body_length()` bytes from message offset 168.
  const uint8_t* body() const { return message + sizeof(MESSAGE_HEADER); }
  std::size_t body_length() const { return length - sizeof(MESSAGE_HEADER); }
};

class Profile {
 public:
  virtual ~Profile() = default;
  virtual const char* name() const = 0;
  // Appends the responses to `request`, acknowledgement first, final last.
  // Every response must be at most MAX_RESPONSE_SIZE bytes; the core drops a
  // larger one and logs it.
  virtual void answer(const Request& request, ResponseList& responses) = 0;
  // Called once per turn of the event loop, on the thread that calls
  // answer, after the requests read in that turn were answered. A profile
  // that saves its changes may hold the responses of a turn and save its
  // changes together here; the held responses then come from poll_deferred
  // (DeferredAnswers, protocol/deferred_answers.h).
  virtual void end_turn() {}
};

// Building blocks for profiles. Each returns a complete response: the
// request's message header with packet_id, command, version 4,
// extended_options, lock_id and access id echoed, the message options of the
// request with ACKNOWLEDGE and INTERMEDIATE cleared and the named bit added,
// followed by the given body bytes (copied as they are; `body` may be null
// when `body_length` is 0).

// The acknowledge response: RESPONSE_STATUS with STATUS_VALID, TYPE_NONE and
// a zero identifier, then the request's message_id; message options plus
// ACKNOWLEDGE.
Response make_acknowledge(const Request& request);
// An intermediate response (message options plus INTERMEDIATE).
Response make_intermediate(const Request& request, const void* body, std::size_t body_length);
// A final response (neither ACKNOWLEDGE nor INTERMEDIATE).
Response make_final(const Request& request, const void* body, std::size_t body_length);
// A final response for `command` whose body is a RESPONSE_STATUS with the
// given status and type (identifier zero), followed by the zero-filled fixed
// part of the command's final body, so that every field a reader expects
// behind the status is present.
Response make_status_final(const Request& request, STATUS status, TYPE type);

// Writes `status`/`type` as a RESPONSE_STATUS at `at` (40 bytes; the
// identifier bytes are copied from `identifier` when it is non-null, up to
// `identifier_length` bytes, at most 32).
void put_response_status(uint8_t* at, STATUS status, TYPE type, const void* identifier = nullptr,
                         std::size_t identifier_length = 0);

}  // namespace ssisim

#endif
