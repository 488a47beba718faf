/*
 * Builds requests in memory as a header followed by a body, hands them straight to the profile and
 * decodes the responses, with time standing still until a test moves it. Requests from the mount,
 * dismount, query and lock helpers go through `send_bytes`, which numbers them and returns the
 * responses bearing that number. Answers to earlier requests that become ready meanwhile collect
 * in `later_` until `advance` or `end_turn` takes them. Failures are recorded as gtest
 * expectations and the helpers go on with empty or zero-filled results, so a test sees the failure
 * rather than a crash.
 */
#include "library_fixture.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "test_process.h"

namespace libtest {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Must be called while a test is running, since the file name is built from the current suite and
// test. Asking twice for the same name within a test gives the same path and deletes what was
// written there.
std::string temp_path(const std::string& name) {
  // A folder of this process's own, removed when it ends: two runs of the
  // same test on one machine (other build trees, other users) stay apart.
  static const tolma_test::TempDir folder;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string path = folder.file(std::string(info->test_suite_name()) + "_" + info->name() + "_" + name);
  std::remove(path.c_str());
  // SQLite keeps its journal and write-ahead log beside the database; one left over could be
  // applied to a new database of the same name.
  for (const char* beside : {"-journal", "-wal", "-shm", ".single-text"}) std::remove((path + beside).c_str());
  return path;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

DRIVEID drive(int acs, int lsm, int panel, int d) {
  return DRIVEID{PANELID{LSMID{static_cast<ACS>(acs), static_cast<LSM>(lsm)}, static_cast<PANEL>(panel)},
                 static_cast<DRIVE>(d)};
}

// The record starts zeroed, so the bytes after a short label stay zero; a label too long for the
// field is cut to leave room for the terminator.
VOLID vol(const char* label) {
  VOLID v{};
  std::snprintf(v.external_label, sizeof v.external_label, "%s", label);
  return v;
}

CAPID cap(int acs, int lsm, int c) {
  return CAPID{LSMID{static_cast<ACS>(acs), static_cast<LSM>(lsm)}, static_cast<CAP>(c)};
}

// Reads at most 6 characters, so a label that fills them needs no terminator.
std::string label(const VOLID& v) { return std::string(v.external_label, strnlen(v.external_label, 6)); }

ssisim::LibraryConfig Library::config(const std::string& inventory, const std::string& state) {
  ssisim::LibraryConfig c;
  c.inventory_path = inventory;
  c.state_path = state;
  return c;
}

// The two clocks read `now_ms` and `wall` through `this` at each call, so a test's change is seen
// at the next reading. For the same reason the object must stay at its address while the profile
// lives.
Library::Library(ssisim::LibraryConfig c) {
  c.clock = [this] { return DeferredAnswers::Clock::time_point(std::chrono::milliseconds(now_ms)); };
  c.wall_seconds = [this] { return wall; };
  std::string error;
  profile = ssisim::make_library_profile(c, error);
  EXPECT_NE(profile, nullptr) << error;
  // Borrowed from `profile`, which owns the object; null when the profile does not defer answers,
  // which the polling methods check for.
  if (profile != nullptr) deferred = dynamic_cast<DeferredAnswers*>(profile.get());
}

ResponseList Library::send_bytes(COMMAND command, const void* body, std::size_t length, Options o) {
  std::vector<uint8_t> message(sizeof(MESSAGE_HEADER) + length);
  MESSAGE_HEADER h{};
  h.packet_id = 77;
  h.command = command;
  h.message_options = static_cast<uint8_t>(EXTENDED | o.message_options);
  h.version = VERSION4;
  h.extended_options = o.extended;
  h.lock_id = o.lock_id;
  std::snprintf(h.access_id.user_id.user_label, sizeof h.access_id.user_id.user_label, "%s", o.user);
  std::memcpy(message.data(), &h, sizeof h);
  // The length is the caller's, not the record's, so a test can send a body cut short; with length
  // 0 the body may be null.
  if (length > 0) std::memcpy(message.data() + sizeof h, body, length);
  ssisim::Request request;
  request.message = message.data();
  request.length = message.size();
  // Counted up even when there is no profile, so `last_message_id` names the request just built.
  request.message_id = next_id_++;
  ResponseList out;
  if (profile == nullptr) return out;
  profile->answer(request, out);
  // As the event loop does: what is ready is asked for after each request,
  // and, when the turn ends with the request, once more after the turn.
  // This request's responses are returned, others kept for advance.
  std::vector<DeferredAnswers::Deferred> ready = poll_now();
  if (turn_per_send)
    for (DeferredAnswers::Deferred& d : end_turns(*profile, deferred, now_ms)) ready.push_back(std::move(d));
  for (DeferredAnswers::Deferred& d : ready) {
    // If request 5 makes the answer to waiting request 4 ready, that answer goes to `later_` and
    // only those numbered 5 are returned here.
    if (d.message_id == request.message_id)
      out.push_back(std::move(d.response));
    else
      later_.push_back(std::move(d));
  }
  for (const Response& r : out) EXPECT_LE(r.size(), ssisim::MAX_RESPONSE_SIZE);
  return out;
}

std::vector<DeferredAnswers::Deferred> Library::poll_now() {
  std::vector<DeferredAnswers::Deferred> out;
  if (deferred != nullptr)
    deferred->poll_deferred(DeferredAnswers::Clock::time_point(std::chrono::milliseconds(now_ms)), out);
  return out;
}

std::vector<DeferredAnswers::Deferred> Library::end_turn() {
  std::vector<DeferredAnswers::Deferred> out = std::move(later_);
  // A moved-from vector has no guaranteed content, so it is emptied before it collects again.
  later_.clear();
  if (profile == nullptr) return out;
  for (DeferredAnswers::Deferred& d : end_turns(*profile, deferred, now_ms)) out.push_back(std::move(d));
  return out;
}

// Without deferred answers one turn is enough. Otherwise each round ends a turn and polls, until
// no deadline is due.
std::vector<DeferredAnswers::Deferred> end_turns(ssisim::Profile& profile, DeferredAnswers* deferred, int64_t now_ms) {
  const DeferredAnswers::Clock::time_point now{std::chrono::milliseconds(now_ms)};
  std::vector<DeferredAnswers::Deferred> out;
  // A bound for a profile that never stops asking.
  for (int turn = 0; turn < 100; ++turn) {
    profile.end_turn();
    if (deferred == nullptr) break;
    deferred->poll_deferred(now, out);
    // A save on the profile's thread: the loop would wait for its notice.
    if (deferred->working_elsewhere()) {
      pollfd ready{deferred->ready_fd(), POLLIN, 0};
      EXPECT_EQ(poll(&ready, 1, 30000), 1) << "a save did not end within 30 s";
      // Another round is needed to collect what the finished save released.
      continue;
    }
    std::optional<DeferredAnswers::Clock::time_point> next = deferred->next_deadline();
    // A deadline equal to now still counts as due: at `now_ms` 500, one at 500 brings another
    // round and one at 501 ends the loop.
    if (!next || *next > now) break;
  }
  return out;
}

// Moves the clock before polling, so answers due exactly at the new time are included, after those
// kept from earlier sends. It does not end a turn of the profile.
std::vector<DeferredAnswers::Deferred> Library::advance(int64_t ms) {
  now_ms += ms;
  std::vector<DeferredAnswers::Deferred> out = std::move(later_);
  later_.clear();
  if (deferred == nullptr) return out;
  const DeferredAnswers::Clock::time_point now{std::chrono::milliseconds(now_ms)};
  deferred->poll_deferred(now, out);
  // What a save on the profile's thread holds comes once it has ended.
  for (int wait = 0; wait < 100 && deferred->working_elsewhere(); ++wait) {
    pollfd ready{deferred->ready_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 30000), 1) << "a save did not end within 30 s";
    deferred->poll_deferred(now, out);
  }
  return out;
}

// A response too short to hold the options byte gives 0, which `is_final` takes as final.
uint8_t options_of(const Response& r) { return r.size() > 8 ? r[8] : 0; }
bool is_final(const Response& r) { return (options_of(r) & (ACKNOWLEDGE | INTERMEDIATE)) == 0; }
STATUS status_of(const Response& r) { return body_of<RESPONSE_STATUS>(r).status; }
// Reads bytes 20 and 21 without checking the length, so the response must hold at least 22 bytes.
LOCKID lock_id_of(const Response& r) { return static_cast<LOCKID>(load_be16(r.data() + 20)); }

namespace {

// The result refers into `list`, so callers that pass a temporary must copy the body out within
// the same expression, as `body_of` does. An empty list yields a static empty response, which
// `body_of` turns into a zeroed record.
const Response& st_final(const ResponseList& list) {
  static const Response empty;
  EXPECT_FALSE(list.empty());
  if (list.empty()) return empty;
  EXPECT_TRUE(is_final(list.back()));
  return list.back();
}

}  // namespace

MOUNT_RESPONSE_BODY Library::mount(const char* v, const DRIVEID& d, LOCKID lock) {
  MOUNT_REQUEST b{};
  b.volume_id = vol(v);
  b.count = 1;
  b.drive_id[0] = d;
  return body_of<MOUNT_RESPONSE_BODY>(st_final(send(COMMAND_MOUNT, b, {0, 0, lock, ""})));
}

// Force travels in the header's message options, not in the request body.
MOUNT_RESPONSE_BODY Library::dismount(const char* v, const DRIVEID& d, bool force, LOCKID lock) {
  DISMOUNT_REQUEST b{};
  b.volume_id = vol(v);
  b.drive_id = d;
  return body_of<MOUNT_RESPONSE_BODY>(
      st_final(send(COMMAND_DISMOUNT, b, {static_cast<uint8_t>(force ? FORCE : 0), 0, lock, ""})));
}

QU_DRIVE_STATUS Library::query_drive(const DRIVEID& d) {
  QUERY_REQUEST q{};
  q.type = TYPE_DRIVE;
  q.select_criteria.ids.count = 1;
  q.select_criteria.ids.identifier.drive_id[0] = d;
  auto body = body_of<QUERY_RESPONSE_BODY>(st_final(send(COMMAND_QUERY, q)));
  // A wrong count is recorded but does not stop the helper: the first entry is returned anyway,
  // zeroed if the response did not reach that far.
  EXPECT_EQ(body.data.list.count, 1);
  return body.data.list.entries.drive_status[0];
}

QU_VOL_STATUS Library::query_volume(const char* v) {
  QUERY_REQUEST q{};
  q.type = TYPE_VOLUME;
  q.select_criteria.ids.count = 1;
  q.select_criteria.ids.identifier.volume_id[0] = vol(v);
  auto body = body_of<QUERY_RESPONSE_BODY>(st_final(send(COMMAND_QUERY, q)));
  EXPECT_EQ(body.data.list.count, 1);
  return body.data.list.entries.volume_status[0];
}

QU_POOL_STATUS Library::query_pool(POOL pool) {
  QUERY_REQUEST q{};
  q.type = TYPE_POOL;
  q.select_criteria.pools.count = 1;
  q.select_criteria.pools.pool_id[0].pool = pool;
  auto body = body_of<QUERY_RESPONSE_BODY>(st_final(send(COMMAND_QUERY, q)));
  EXPECT_EQ(body.data.list.count, 1);
  return body.data.list.entries.pool_status[0];
}

// Returns the whole list without expecting a final response, for locks whose answer may come only
// with a later `advance`; `lock_drive` fails the test if the last response is not final.
ResponseList Library::lock_drive_responses(const DRIVEID& d, LOCKID lock, bool wait, const char* user) {
  LOCK_REQUEST b{};
  b.type = TYPE_DRIVE;
  b.count = 1;
  b.identifier.drive_id[0] = d;
  return send(COMMAND_LOCK, b, {0, wait ? WAIT : 0u, lock, user});
}

LOCK_RESPONSE_BODY Library::lock_drive(const DRIVEID& d, LOCKID lock, bool wait, const char* user) {
  return body_of<LOCK_RESPONSE_BODY>(st_final(lock_drive_responses(d, lock, wait, user)));
}

// Both commands take the same body, so `clear` changes only the command code. The request carries
// an empty user label.
LOCK_RESPONSE_BODY Library::unlock_drive(const DRIVEID& d, LOCKID lock, bool clear) {
  LOCK_REQUEST b{};
  b.type = TYPE_DRIVE;
  b.count = 1;
  b.identifier.drive_id[0] = d;
  return body_of<LOCK_RESPONSE_BODY>(st_final(send(clear ? COMMAND_CLEAR_LOCK : COMMAND_UNLOCK, b, {0, 0, lock, ""})));
}

}  // namespace libtest
