// Drives the library profile with hand-built version 4 requests and reads
// its responses back through the response records.
#ifndef TESTS_SSISIM_LIBRARY_FIXTURE_H
#define TESTS_SSISIM_LIBRARY_FIXTURE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acs_query.h"
#include "acs_requests.h"
#include "acs_responses.h"
#include "library/config.h"
#include "protocol/profile.h"
#include "test_process.h"

namespace libtest {

using ssisim::DeferredAnswers;
using ssisim::Response;
using ssisim::ResponseList;

std::string read_file(const std::string& path);
// A fresh path in the test's temporary directory.
std::string temp_path(const std::string& name);
void write_file(const std::string& path, const std::string& text);

DRIVEID drive(int acs, int lsm, int panel, int d);
VOLID vol(const char* label);
CAPID cap(int acs, int lsm, int c);
std::string label(const VOLID& v);

struct Options {
  uint8_t message_options = 0;
  uint32_t extended = 0;
  LOCKID lock_id = 0;
  const char* user = "";
};

class Library {
 public:
  // Opens the profile; fails the test when it cannot.
  explicit Library(ssisim::LibraryConfig config);
  static ssisim::LibraryConfig config(const std::string& inventory = tolma_test::example_inventory(),
                                      const std::string& state = "");

  template <typename Body>
  ResponseList send(COMMAND command, const Body& body, Options o = {}) {
    return send_bytes(command, &body, sizeof body, o);
  }
  ResponseList send_bytes(COMMAND command, const void* body, std::size_t length, Options o);
  // The responses that became ready by `now_ms` on the fake clock.
  std::vector<DeferredAnswers::Deferred> advance(int64_t ms);
  // Each send is a turn of the event loop of its own unless this is false:
  // then the requests sent until end_turn() are one turn, and end_turn()
  // returns every response handed out meanwhile and after it.
  bool turn_per_send = true;
  std::vector<DeferredAnswers::Deferred> end_turn();

  // Requests used by many tests; each returns the final response body.
  MOUNT_RESPONSE_BODY mount(const char* v, const DRIVEID& d, LOCKID lock = 0);
  MOUNT_RESPONSE_BODY dismount(const char* v, const DRIVEID& d, bool force = false, LOCKID lock = 0);
  QU_DRIVE_STATUS query_drive(const DRIVEID& d);
  QU_VOL_STATUS query_volume(const char* v);
  QU_POOL_STATUS query_pool(POOL pool);
  LOCK_RESPONSE_BODY lock_drive(const DRIVEID& d, LOCKID lock, bool wait = false, const char* user = "");
  ResponseList lock_drive_responses(const DRIVEID& d, LOCKID lock, bool wait = false, const char* user = "");
  LOCK_RESPONSE_BODY unlock_drive(const DRIVEID& d, LOCKID lock, bool clear = false);
  MESSAGE_ID last_message_id() const { return next_id_ - 1; }

  std::unique_ptr<ssisim::Profile> profile;
  DeferredAnswers* deferred = nullptr;
  int64_t wall = 1000000;
  int64_t now_ms = 0;

 private:
  std::vector<DeferredAnswers::Deferred> poll_now();
  MESSAGE_ID next_id_ = 1;
  std::vector<DeferredAnswers::Deferred> later_;  // ready during a send, for the next advance
};

// Ends the turn as the event loop does, with the turns that follow at once
// while the profile asks for them (its next deadline is now), and returns
// what was handed out meanwhile.
std::vector<DeferredAnswers::Deferred> end_turns(ssisim::Profile& profile, DeferredAnswers* deferred, int64_t now_ms);

// Options byte of a response.
uint8_t options_of(const Response& r);
bool is_final(const Response& r);
// The response's body as record B (zero-filled where the response is shorter).
template <typename B>
B body_of(const Response& r) {
  B b{};
  if (r.size() > sizeof(MESSAGE_HEADER))
    std::memcpy(&b, r.data() + sizeof(MESSAGE_HEADER), std::min(sizeof b, r.size() - sizeof(MESSAGE_HEADER)));
  return b;
}
STATUS status_of(const Response& r);
LOCKID lock_id_of(const Response& r);

}  // namespace libtest

#endif
