// The request readers and the response building blocks of the profiles.
#include "protocol/profile.h"

#include <algorithm>
#include <cstring>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);
constexpr std::size_t RESPONSE_STATUS_SIZE = sizeof(RESPONSE_STATUS);

MESSAGE_HEADER st_header(const Request& request) {
  MESSAGE_HEADER header{};
  std::memcpy(&header, request.message, std::min(request.length, HEADER));
  return header;
}

Response st_response(const Request& request, uint8_t option, const void* body, std::size_t body_length) {
  MESSAGE_HEADER header = st_header(request);
  header.message_options = static_cast<uint8_t>((header.message_options & ~(ACKNOWLEDGE | INTERMEDIATE)) | option);
  header.version = VERSION4;
  std::memset(header.reserved, 0, sizeof header.reserved);
  Response out(HEADER + body_length);
  std::memcpy(out.data(), &header, HEADER);
  if (body_length > 0 && body != nullptr) std::memcpy(out.data() + HEADER, body, body_length);
  return out;
}

// Length of the part of a command's final body that precedes its list (or
// the whole body where it has none), padded to a multiple of 4.
std::size_t st_final_fixed_length(const Request& request) {
  switch (request.command()) {
    case COMMAND_AUDIT: return offsetof(AUDIT_RESPONSE_BODY, list);
    case COMMAND_CANCEL: return sizeof(CANCEL_RESPONSE_BODY);
    case COMMAND_DISMOUNT:
    case COMMAND_MOUNT: return sizeof(MOUNT_RESPONSE_BODY);
    case COMMAND_MOUNT_SCRATCH: return sizeof(MOUNT_SCRATCH_RESPONSE_BODY);
    case COMMAND_IDLE:
    case COMMAND_START: return RESPONSE_STATUS_SIZE;
    case COMMAND_EJECT:
    case COMMAND_ENTER: return offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status);
    case COMMAND_VARY: return offsetof(VARY_RESPONSE_BODY, id_status);
    case COMMAND_SET_SCRATCH: return offsetof(SET_SCRATCH_RESPONSE_BODY, volume_status);
    case COMMAND_DEFINE_POOL: return offsetof(DEFINE_POOL_RESPONSE_BODY, pool_status);
    case COMMAND_DELETE_POOL: return offsetof(DELETE_POOL_RESPONSE_BODY, pool_status);
    case COMMAND_SET_CLEAN: return offsetof(SET_CLEAN_RESPONSE_BODY, volume_status);
    case COMMAND_SET_CAP: return offsetof(SET_CAP_RESPONSE_BODY, cap_status);
    case COMMAND_LOCK:
    case COMMAND_UNLOCK:
    case COMMAND_CLEAR_LOCK: return offsetof(LOCK_RESPONSE_BODY, list);
    case COMMAND_QUERY_LOCK: return offsetof(QUERY_LOCK_RESPONSE_BODY, list);
    case COMMAND_QUERY:
      switch (static_cast<TYPE>(request.body_u32(offsetof(QUERY_REQUEST, type)))) {
        case TYPE_STORAGE_SERVER:  // one server entry, no count
          return offsetof(QUERY_RESPONSE_BODY, data) + sizeof(QU_SRV_STATUS);
        case TYPE_MIXED_MEDIA_INFO:  // the media and drive type block
          return offsetof(QUERY_RESPONSE_BODY, data) + sizeof(QU_MEDIA_RESPONSE);
        default: return offsetof(QUERY_RESPONSE_BODY, data.list.entries);
      }
    default: return RESPONSE_STATUS_SIZE;
  }
}

}  // namespace

uint32_t Request::body_u32(std::size_t body_offset) const {
  if (body_offset + sizeof(uint32_t) > body_length()) return 0;
  return load_be32(body() + body_offset);
}

uint16_t Request::packet_id() const { return length >= HEADER ? load_be16(message) : 0; }
COMMAND Request::command() const {
  return length >= HEADER ? static_cast<COMMAND>(load_be32(message + offsetof(MESSAGE_HEADER, command)))
                          : static_cast<COMMAND>(0);
}
uint8_t Request::message_options() const {
  return length >= HEADER ? message[offsetof(MESSAGE_HEADER, message_options)] : 0;
}
uint32_t Request::extended_options() const {
  return length >= HEADER ? load_be32(message + offsetof(MESSAGE_HEADER, extended_options)) : 0;
}
LOCKID Request::lock_id() const {
  return length >= HEADER ? static_cast<LOCKID>(load_be16(message + offsetof(MESSAGE_HEADER, lock_id))) : 0;
}

void put_response_status(uint8_t* at, STATUS status, TYPE type, const void* identifier, std::size_t identifier_length) {
  std::memset(at, 0, RESPONSE_STATUS_SIZE);
  store_be32(at + offsetof(RESPONSE_STATUS, status), static_cast<uint32_t>(status));
  store_be32(at + offsetof(RESPONSE_STATUS, type), static_cast<uint32_t>(type));
  if (identifier != nullptr)
    std::memcpy(at + offsetof(RESPONSE_STATUS, identifier), identifier,
                std::min(identifier_length, sizeof(RESPONSE_STATUS::identifier)));
}

Response make_acknowledge(const Request& request) {
  uint8_t body[sizeof(ACKNOWLEDGE_RESPONSE)] = {};
  put_response_status(body + offsetof(ACKNOWLEDGE_RESPONSE, message_status), STATUS_VALID, TYPE_NONE);
  store_be16(body + offsetof(ACKNOWLEDGE_RESPONSE, message_id), request.message_id);
  return st_response(request, ACKNOWLEDGE, body, sizeof body);
}

Response make_intermediate(const Request& request, const void* body, std::size_t body_length) {
  return st_response(request, INTERMEDIATE, body, body_length);
}

Response make_final(const Request& request, const void* body, std::size_t body_length) {
  return st_response(request, 0, body, body_length);
}

Response make_status_final(const Request& request, STATUS status, TYPE type) {
  Response out = st_response(request, 0, nullptr, st_final_fixed_length(request));
  put_response_status(out.data() + HEADER, status, type);
  // A query body names what was queried, so that its layout is known.
  if (request.command() == COMMAND_QUERY)
    store_be32(out.data() + HEADER + offsetof(QUERY_RESPONSE_BODY, type),
               request.body_u32(offsetof(QUERY_REQUEST, type)));
  return out;
}

}  // namespace ssisim
