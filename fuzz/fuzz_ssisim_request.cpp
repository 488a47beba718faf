// The simulated gateway's request handling on arbitrary messages (message
// header first, no IPC header): the check and up-conversion to version 4,
// every profile's answer to a request that passed, and the conversion of
// each answer down to the version the request came in. A refused request is
// answered the way the event loop does it, with a status final response in
// the request's own header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acs_responses.h"
#include "be.h"
#include "message_header.h"
#include "profiles.h"
#include "protocol/convert.h"
#include "protocol/profile.h"

namespace {

std::vector<std::unique_ptr<ssisim::Profile>> st_profiles;

void st_lower_all(ssisim::ResponseList& responses, int32_t version) {
  for (ssisim::Response& r : responses) {
    if (r.size() < sizeof(MESSAGE_HEADER) || r.size() > ssisim::MAX_RESPONSE_SIZE) continue;
    if (version < VERSION2 || version > VERSION4) continue;
    if (ssisim::response_from_v4(r, version) == STATUS_SUCCESS &&
        (r.size() < sizeof(MESSAGE_HEADER) || r.size() > ssisim::MAX_RESPONSE_SIZE))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every profile; the stateful library is kept across inputs as the
  // gateway keeps it across requests.
  ssisim::LibraryConfig config;
  config.inventory_path = TOLMA_FUZZ_INVENTORY;
  for (std::string_view name : ssisim::profile_names()) {
    std::string error;
    std::unique_ptr<ssisim::Profile> p = ssisim::make_profile(name, config, error);
    if (!p) {
      std::fprintf(stderr, "%.*s profile: %s\n", static_cast<int>(name.size()), name.data(), error.c_str());
      return 1;
    }
    st_profiles.push_back(std::move(p));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_MESSAGE_SIZE - IPC_HEADER_SIZE) return 0;
  // A copy of exactly `size` bytes, so that the sanitizer sees any read
  // past the message.
  std::vector<uint8_t> message(data, data + size);
  int32_t version = size >= sizeof(MESSAGE_HEADER)
                        ? static_cast<int32_t>(load_be32(message.data() + offsetof(MESSAGE_HEADER, version)))
                        : VERSION4;

  std::vector<uint8_t> v4;
  STATUS status = ssisim::request_to_v4(message.data(), message.size(), v4);
  if (status != STATUS_SUCCESS) {
    if (size < sizeof(MESSAGE_HEADER)) return 0;
    ssisim::Request refused;
    refused.message = message.data();
    refused.length = sizeof(MESSAGE_HEADER);
    refused.wire_version = version;
    uint8_t body[sizeof(RESPONSE_STATUS)];
    ssisim::put_response_status(body, status, TYPE_NONE);
    ssisim::ResponseList responses;
    responses.push_back(ssisim::make_final(refused, body, sizeof body));
    st_lower_all(responses, version);
    return 0;
  }
  if (v4.size() < sizeof(MESSAGE_HEADER) || v4.size() > ssisim::MAX_RESPONSE_SIZE) std::abort();

  // The profiles read the version 4 form through its exact length.
  ssisim::Request request;
  request.message = v4.data();
  request.length = v4.size();
  request.wire_version = version;
  request.message_id = 1;
  for (auto& profile : st_profiles) {
    ssisim::ResponseList responses;
    profile->answer(request, responses);
    st_lower_all(responses, version);
    if (auto* deferred = dynamic_cast<ssisim::DeferredAnswers*>(profile.get())) {
      std::vector<ssisim::DeferredAnswers::Deferred> later;
      deferred->poll_deferred(ssisim::DeferredAnswers::Clock::now(), later);
      ssisim::ResponseList late;
      for (auto& d : later) late.push_back(std::move(d.response));
      st_lower_all(late, version);
    }
  }
  return 0;
}
