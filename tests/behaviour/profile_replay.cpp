// Replays request messages through the simulated gateway's request path and
// prints every answer as hex: the check and up-conversion to version 4, each
// profile's responses (check, default and the library started from the
// example inventory, on a fixed clock), and their conversion down to the
// version the request came in.
//
//   profile_replay SEED MUTATIONS FILE...
//
// Each FILE holds one message (message header first, no IPC header). Every
// message is replayed as it is and then MUTATIONS times with a few bytes
// changed by a generator started from SEED, so the output is the same on
// every run of the same tree.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "be.h"
#include "library/config.h"
#include "message_header.h"
#include "profiles.h"
#include "protocol/convert.h"
#include "protocol/profile.h"

namespace {

using Clock = ssisim::DeferredAnswers::Clock;

Clock::time_point st_now{};

void st_print(const char* what, const std::vector<uint8_t>& bytes) {
  std::printf("  %s %zu:", what, bytes.size());
  for (uint8_t b : bytes) std::printf("%02x", b);
  std::printf("\n");
}

void st_lower_and_print(const char* what, ssisim::Response response, int32_t version) {
  STATUS status = ssisim::response_from_v4(response, version);
  std::printf("  lower %d\n", static_cast<int>(status));
  st_print(what, response);
}

void st_replay(std::vector<std::unique_ptr<ssisim::Profile>>& profiles, const std::vector<uint8_t>& message) {
  int32_t version = message.size() >= sizeof(MESSAGE_HEADER)
                        ? static_cast<int32_t>(load_be32(message.data() + offsetof(MESSAGE_HEADER, version)))
                        : VERSION4;
  std::vector<uint8_t> v4;
  STATUS status = ssisim::request_to_v4(message.data(), message.size(), v4);
  std::printf("request %zu bytes, to_v4 %d\n", message.size(), static_cast<int>(status));
  if (status != STATUS_SUCCESS) return;
  st_print("v4", v4);
  ssisim::Request request;
  request.message = v4.data();
  request.length = v4.size();
  request.wire_version = version;
  request.message_id = 7;
  for (auto& profile : profiles) {
    std::printf(" profile %s\n", profile->name());
    ssisim::ResponseList responses;
    profile->answer(request, responses);
    for (const ssisim::Response& r : responses) st_lower_and_print("response", r, version);
    if (auto* deferred = dynamic_cast<ssisim::DeferredAnswers*>(profile.get())) {
      // Every timed answer falls due: the clock jumps an hour.
      st_now += std::chrono::hours(1);
      std::vector<ssisim::DeferredAnswers::Deferred> later;
      deferred->poll_deferred(st_now, later);
      for (auto& d : later) {
        std::printf("  deferred to %u\n", static_cast<unsigned>(d.message_id));
        st_lower_and_print("response", std::move(d.response), version);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: profile_replay SEED MUTATIONS FILE...\n");
    return 2;
  }
  std::mt19937 random(static_cast<std::mt19937::result_type>(std::strtoul(argv[1], nullptr, 10)));
  long mutations = std::strtol(argv[2], nullptr, 10);

  std::vector<std::unique_ptr<ssisim::Profile>> profiles;
  std::string error;
  for (const char* name : {"check", "default"}) profiles.push_back(ssisim::make_profile(name, {}, error));
  ssisim::LibraryConfig config;
  config.inventory_path = PROFILE_REPLAY_INVENTORY;
  config.clock = [] { return st_now; };
  config.wall_seconds = [] { return int64_t{1700000000}; };
  config.delays.push_back({COMMAND_MOUNT, std::chrono::milliseconds(1500)});
  config.failures.push_back({COMMAND_ENTER, STATUS_CAP_FULL, 2});
  std::unique_ptr<ssisim::Profile> library = ssisim::make_library_profile(config, error);
  if (!library) {
    std::fprintf(stderr, "library profile: %s\n", error.c_str());
    return 1;
  }
  profiles.push_back(std::move(library));

  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<uint8_t> message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (message.size() > MAX_MESSAGE_SIZE - IPC_HEADER_SIZE) continue;
    std::printf("== %s\n", argv[i]);
    st_replay(profiles, message);
    for (long m = 0; m < mutations && !message.empty(); ++m) {
      std::vector<uint8_t> changed = message;
      int changes = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < changes; ++c) {
        // Mostly bytes of the body, whose counts and identifiers the
        // profiles read; sometimes the header.
        std::size_t at = random() % changed.size();
        changed[at] = static_cast<uint8_t>(random() % 4 == 0 ? random() : changed[at] ^ (1u << (random() % 8)));
      }
      if (random() % 8 == 0) changed.resize(random() % (changed.size() + 1));
      std::printf("-- mutation %ld\n", m);
      st_replay(profiles, changed);
    }
  }
  return 0;
}
