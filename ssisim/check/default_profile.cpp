// The simple answerer: whatever is asked, an acknowledgement and success.
#include "check/default_profile.h"

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "be.h"

namespace ssisim {

namespace {

constexpr std::size_t HEADER = sizeof(MESSAGE_HEADER);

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
        type_at = offsetof(AUDIT_RESPONSE_BODY, type), type = request.body_u32(offsetof(AUDIT_REQUEST, type));
        break;
      case COMMAND_VARY:
        type_at = offsetof(VARY_RESPONSE_BODY, type), type = request.body_u32(offsetof(VARY_REQUEST, type));
        if (length >= offsetof(VARY_RESPONSE_BODY, state) + sizeof(STATE))
          store_be32(body + offsetof(VARY_RESPONSE_BODY, state), request.body_u32(offsetof(VARY_REQUEST, state)));
        break;
      case COMMAND_QUERY:
        type_at = offsetof(QUERY_RESPONSE_BODY, type), type = request.body_u32(offsetof(QUERY_REQUEST, type));
        break;
      case COMMAND_LOCK:
      case COMMAND_UNLOCK:
      case COMMAND_CLEAR_LOCK:
        type_at = offsetof(LOCK_RESPONSE_BODY, type), type = request.body_u32(offsetof(LOCK_REQUEST, type));
        break;
      case COMMAND_QUERY_LOCK:
        type_at = offsetof(QUERY_LOCK_RESPONSE_BODY, type), type = request.body_u32(offsetof(LOCK_REQUEST, type));
        break;
      default: break;
    }
    if (type_at != 0 && type_at + sizeof(TYPE) <= length) store_be32(body + type_at, type);
    responses.push_back(std::move(final_response));
  }
};

}  // namespace

std::unique_ptr<Profile> make_default_profile() { return std::make_unique<DefaultProfile>(); }

}  // namespace ssisim
