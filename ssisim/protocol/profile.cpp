// Response building blocks, the profile registry and the default profile.
#include "protocol/profile.h"

#include <algorithm>
#include <cstring>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "check/check_profile.h"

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

uint32_t st_read32(const Request& request, std::size_t body_offset) {
  if (body_offset + sizeof(uint32_t) > request.body_length()) return 0;
  return load_be32(request.body() + body_offset);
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
      switch (static_cast<TYPE>(st_read32(request, offsetof(QUERY_REQUEST, type)))) {
        case TYPE_STORAGE_SERVER:  // one server entry, no count
          return offsetof(QUERY_RESPONSE_BODY, data) + sizeof(QU_SRV_STATUS);
        case TYPE_MIXED_MEDIA_INFO:  // the media and drive type block
          return offsetof(QUERY_RESPONSE_BODY, data) + sizeof(QU_MEDIA_RESPONSE);
        default: return offsetof(QUERY_RESPONSE_BODY, data.list.entries);
      }
    default: return RESPONSE_STATUS_SIZE;
  }
}

// Acknowledgement and a final STATUS_SUCCESS response with the command's
// fixed final body, the request's TYPE (where its body has one) carried back.
class DefaultProfile final : public Profile {
 public:
  const char* name() const override { return "default"; }
  void answer(const Request& request, ResponseList& responses) override {
    responses.push_back(make_acknowledge(request));
    Response final_response = make_status_final(request, STATUS_SUCCESS, TYPE_NONE);
    uint8_t* body = final_response.data() + HEADER;
    std::size_t length = final_response.size() - HEADER;
    // The entity type sits behind the status in the bodies that have one.
    std::size_t type_at = 0;
    uint32_t type = 0;
    switch (request.command()) {
      case COMMAND_AUDIT:
        type_at = offsetof(AUDIT_RESPONSE_BODY, type), type = st_read32(request, offsetof(AUDIT_REQUEST, type));
        break;
      case COMMAND_VARY:
        type_at = offsetof(VARY_RESPONSE_BODY, type), type = st_read32(request, offsetof(VARY_REQUEST, type));
        if (length >= offsetof(VARY_RESPONSE_BODY, state) + sizeof(STATE))
          store_be32(body + offsetof(VARY_RESPONSE_BODY, state), st_read32(request, offsetof(VARY_REQUEST, state)));
        break;
      case COMMAND_QUERY:
        type_at = offsetof(QUERY_RESPONSE_BODY, type), type = st_read32(request, offsetof(QUERY_REQUEST, type));
        break;
      case COMMAND_LOCK:
      case COMMAND_UNLOCK:
      case COMMAND_CLEAR_LOCK:
        type_at = offsetof(LOCK_RESPONSE_BODY, type), type = st_read32(request, offsetof(LOCK_REQUEST, type));
        break;
      case COMMAND_QUERY_LOCK:
        type_at = offsetof(QUERY_LOCK_RESPONSE_BODY, type), type = st_read32(request, offsetof(LOCK_REQUEST, type));
        break;
      default: break;
    }
    if (type_at != 0 && type_at + sizeof(TYPE) <= length) store_be32(body + type_at, type);
    responses.push_back(std::move(final_response));
  }
};

}  // namespace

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

void put_response_status(uint8_t* at, STATUS status, TYPE type, const void* identifier,
                         std::size_t identifier_length) {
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
               st_read32(request, offsetof(QUERY_REQUEST, type)));
  return out;
}

std::unique_ptr<Profile> make_default_profile() { return std::make_unique<DefaultProfile>(); }

const std::vector<std::string_view>& profile_names() {
  static const std::vector<std::string_view> names = {"library", "check", "default"};
  return names;
}

std::unique_ptr<Profile> make_profile(std::string_view name) {
  if (name == "default") return make_default_profile();
  if (name == "check") return make_check_profile();
  return nullptr;
}

}  // namespace ssisim
