// The client library against the ssisim program running the library
// profile: a mount shows in the next drive query, a dismount empties the
// drive, a timed mount can be queried and cancelled (also by the port of its
// killed client changing owner), and the state survives into the next run
// of the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "acs_query.h"
#include "acs_requests.h"
#include "acsapi.h"
#include "library/config.h"
#include "loopback.h"
#include "sim_process.h"

namespace {

using ssisim_test::SimProcess;

// Drives the client library against a simulator started as a child process. A test waits until the
// program is ready and sets TOLMA_SSI_SOCKET to its port before the first request. Requests carry
// a sequence number chosen by the test; st_until_final collects the responses with that number and
// st_record turns the final one into its response struct. The state test first runs a library
// profile inside the test process to write a state file, then starts the program on that file.
VOLID st_vol(const char* label) {
  VOLID v{};
  // The struct starts zeroed and snprintf ends the text within the field, so a label that is too
  // long is cut rather than written past it.
  std::snprintf(v.external_label, sizeof v.external_label, "%s", label);
  return v;
}

// Drive 0,0,10,1: ACS 0, LSM 0, panel 10, drive 1. The example inventory leaves it empty, which
// the mounts below depend on.
const DRIVEID D1{{{0, 0}, 10}, 1};

// The defaults stand for "no final response": the status stays STATUS_PENDING and the record stays
// empty.
struct Final {
  STATUS status = STATUS_PENDING;
  REQ_ID req_id = 0;
  std::vector<uint8_t> record;
};

// Reads the responses of request `seq` up to its final one (bounded).
Final st_until_final(SEQ_NO seq) {
  Final f;
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  // At most 20 reads, each with a timeout argument of 10; the first read that brings nothing ends
  // the loop early.
  for (int i = 0; i < 20; ++i) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(10, &got, &req, &type, buffer);
    if (type == RT_NONE) break;
    // Responses of other requests are read and dropped here, so this function cannot be used while
    // two requests are awaited at once.
    if (got != seq) continue;
    if (type == RT_ACKNOWLEDGE) f.req_id = req;
    if (type == RT_FINAL) {
      f.status = s;
      // The static buffer is reused by the next call, so the record is copied out. The whole
      // buffer is taken, not the response's length, so the size check in st_record only tells
      // whether a final response came.
      f.record.assign(buffer, buffer + sizeof buffer);
      break;
    }
  }
  return f;
}

// A copy of the final response record; all zero, and a failure, when no
// final response came.
template <typename R>
R st_record(const Final& f) {
  R r{};
  // An ASSERT would need a function returning void, so this only records the failure and the size
  // is tested again before the copy.
  EXPECT_GE(f.record.size(), sizeof r) << "no final response";
  if (f.record.size() >= sizeof r) std::memcpy(&r, f.record.data(), sizeof r);
  return r;
}

QU_DRIVE_STATUS st_query_drive(SEQ_NO seq) {
  EXPECT_EQ(acs_query_drive(seq, &D1, 1), STATUS_SUCCESS);
  Final f = st_until_final(seq);
  EXPECT_EQ(f.status, STATUS_SUCCESS);
  QUERY_DRV_RESPONSE q = st_record<QUERY_DRV_RESPONSE>(f);
  EXPECT_EQ(q.count, 1);
  return q.drv_status[0];
}

class LibraryEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(LibraryEndToEnd, MountQueryDismountThroughTheClientLibrary) {
  SimProcess sim({"--profile", "library", "--inventory", tolma_test::example_inventory(), "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  setenv("TOLMA_SSI_SOCKET", std::to_string(sim.port()).c_str(), 1);
  // Both variables stay set in the test process after the test ends, so each test sets the port of
  // its own simulator.
  setenv("TOLMA_PACKET_VERSION", std::to_string(GetParam()).c_str(), 1);

  ASSERT_EQ(acs_mount(1, 0, st_vol("VOL001"), D1, 0, 0), STATUS_SUCCESS);
  Final f = st_until_final(1);
  EXPECT_EQ(f.status, STATUS_SUCCESS);
  EXPECT_EQ(st_record<MOUNT_RESPONSE>(f).mount_status, STATUS_SUCCESS);

  QU_DRIVE_STATUS d = st_query_drive(2);
  EXPECT_EQ(d.status, STATUS_DRIVE_IN_USE);
  EXPECT_STREQ(d.vol_id.external_label, "VOL001");

  ASSERT_EQ(acs_mount(3, 0, st_vol("VOL002"), D1, 0, 0), STATUS_SUCCESS);
  // The library accepts the request, since sending it worked; the refusal arrives only in the
  // final response, because D1 still holds VOL001.
  EXPECT_EQ(st_until_final(3).status, STATUS_DRIVE_IN_USE);

  ASSERT_EQ(acs_dismount(4, 0, st_vol("VOL001"), D1, 0), STATUS_SUCCESS);
  EXPECT_EQ(st_until_final(4).status, STATUS_SUCCESS);
  d = st_query_drive(5);
  EXPECT_EQ(d.status, STATUS_DRIVE_AVAILABLE);
  EXPECT_STREQ(d.vol_id.external_label, "");
}

// The values are packet versions. Each one runs the whole test with a new simulator, so the
// sequence numbers can start at 1 again.
INSTANTIATE_TEST_SUITE_P(Versions, LibraryEndToEnd, ::testing::Values(4, 3, 2));

TEST(LibraryEndToEndTiming, TimedMountIsPendingAndCanBeCancelled) {
  SimProcess sim({"--profile", "library", "--inventory", tolma_test::example_inventory(), "--delay", "MOUNT=600",
                  "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  setenv("TOLMA_SSI_SOCKET", std::to_string(sim.port()).c_str(), 1);

  ASSERT_EQ(acs_mount(1, 0, st_vol("VOL001"), D1, 0, 0), STATUS_SUCCESS);
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  SEQ_NO seq = 0;
  REQ_ID mount_id = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  ASSERT_EQ(acs_response(10, &seq, &mount_id, &type, buffer), STATUS_SUCCESS);
  ASSERT_EQ(type, RT_ACKNOWLEDGE);
  ASSERT_NE(mount_id, 0);

  ASSERT_EQ(acs_query_request(2, &mount_id, 1), STATUS_SUCCESS);
  Final q = st_until_final(2);
  ASSERT_EQ(q.status, STATUS_SUCCESS);
  QUERY_REQ_RESPONSE requests = st_record<QUERY_REQ_RESPONSE>(q);
  ASSERT_EQ(requests.count, 1);
  EXPECT_EQ(requests.req_status[0].status, STATUS_CURRENT);
  EXPECT_EQ(requests.req_status[0].command, COMMAND_MOUNT);

  ASSERT_EQ(acs_cancel(3, mount_id), STATUS_SUCCESS);
  // The cancel's answer and the mount's final response, in either order.
  bool cancel_done = false, mount_done = false;
  for (int i = 0; i < 10 && !(cancel_done && mount_done); ++i) {
    STATUS s = acs_response(10, &seq, &mount_id, &type, buffer);
    if (type == RT_NONE) break;
    if (type != RT_FINAL) continue;
    if (seq == 3) {
      cancel_done = true;
      EXPECT_EQ(s, STATUS_SUCCESS);
    }
    if (seq == 1) {
      mount_done = true;
      EXPECT_EQ(s, STATUS_CANCELLED);
    }
  }
  EXPECT_TRUE(cancel_done);
  EXPECT_TRUE(mount_done);
  EXPECT_EQ(st_query_drive(4).status, STATUS_DRIVE_AVAILABLE);
}

// A client killed while its timed mount is pending; the next process that
// binds its port mounts a volume the library refuses. That process gets the
// refusal, not the killed client's success, and the killed client's mount
// is cancelled: it never happens. (Both clients are played with raw
// sockets, so that the second can take the first one's port.)
TEST(LibraryEndToEndTiming, APortsNewOwnerGetsItsOwnAnswerAndTheKilledClientsMountIsCancelled) {
  // Every mount takes a second.
  SimProcess sim(
      {"--profile", "library", "--inventory", tolma_test::example_inventory(), "--delay", "MOUNT=1", "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  setenv("TOLMA_SSI_SOCKET", std::to_string(sim.port()).c_str(), 1);
  auto mount = [&](const char* volume, int port, uint32_t pid) {
    MOUNT_REQUEST m{};
    m.volume_id = st_vol(volume);
    m.count = 1;
    m.drive_id[0] = D1;
    return ssisim_test::send_to(sim.port(), ssisim_test::with_ipc(ssisim_test::message(COMMAND_MOUNT, VERSION4, &m,
                                                                                       sizeof m, EXTENDED, 0, 1),
                                                                  port, 0, pid));
  };
  // Every response that comes to `listener` within `ms`.
  auto collect = [](int listener, int ms) {
    std::vector<ssisim_test::Bytes> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd p{listener, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) break;
      int c = accept(listener, nullptr, nullptr);
      if (c < 0) continue;
      ssisim_test::Bytes m;
      uint8_t piece[4096];
      pollfd r{c, POLLIN, 0};
      ssize_t n;
      while (poll(&r, 1, 2000) == 1 && (n = read(c, piece, sizeof piece)) > 0) m.insert(m.end(), piece, piece + n);
      close(c);
      got.push_back(m);
    }
    return got;
  };

  tolma_test::LoopbackSocket killed = tolma_test::listen_loopback({.reuse_address = true}, 5);
  ASSERT_GE(killed.fd, 0);
  ASSERT_TRUE(mount("VOL001", killed.port, 1111));
  std::vector<ssisim_test::Bytes> before = collect(killed.fd, 300);
  ASSERT_EQ(before.size(), 1u) << "the acknowledgement alone while the mount is pending";
  close(killed.fd);

  const int next_owner = tolma_test::listen_loopback({.port = killed.port, .reuse_address = true}, 5).fd;
  ASSERT_GE(next_owner, 0);
  ASSERT_TRUE(mount("VOL004", killed.port, 2222));  // VOL004 is in another drive
  std::vector<ssisim_test::Bytes> got = collect(next_owner, 2500);
  close(next_owner);
  std::vector<std::string> finals;
  for (const ssisim_test::Bytes& m : got) {
    if (!ssisim_test::is_final(m)) continue;
    std::string volume = m.size() >= 270 ? std::string(reinterpret_cast<const char*>(m.data()) + 264, 6) : "";
    finals.push_back(volume + " " + acs_status(ssisim_test::status_of(m)));
  }
  EXPECT_EQ(finals, std::vector<std::string>{"VOL004 STATUS_VOLUME_IN_DRIVE"});
  QU_DRIVE_STATUS d = st_query_drive(2);
  EXPECT_EQ(d.status, STATUS_DRIVE_AVAILABLE);
  EXPECT_STREQ(d.vol_id.external_label, "");
}

// A query of every volume of a library larger than a client's backlog of
// responses holds (over 1,024 responses of up to 164 volumes each): the
// client library gets every entry and the final response, nothing dropped.
TEST(LibraryEndToEndLarge, AWholeLibraryVolumeQueryAnswersCompletely) {
  constexpr long volumes = 170000;
  constexpr long cells = 100 * 100;
  std::string text = "server state=run\ndrivetype 0 name=BENCH\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n";
  for (long p = 0; p * cells < volumes; ++p) text += "panel 0,0," + std::to_string(p + 1) + " rows=100 cols=100\n";
  text += "drive 0,0,90,0 type=0\npool 0 low=0 high=100\n";
  char line[80];
  for (long i = 0; i < volumes; ++i) {
    const long cell = i % cells;
    std::snprintf(line, sizeof line, "volume %06ld media=0 cell=0,0,%ld,%ld,%ld\n", i, i / cells + 1, cell / 100,
                  cell % 100);
    text += line;
  }
  ssisim_test::TempDir dir;
  SimProcess sim({"--profile", "library", "--inventory", dir.write("large.inventory", text), "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  setenv("TOLMA_SSI_SOCKET", std::to_string(sim.port()).c_str(), 1);

  ASSERT_EQ(acs_query_volume(1, nullptr, 0), STATUS_SUCCESS);
  static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  long entries = 0;
  bool final_seen = false;
  while (!final_seen) {
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    STATUS s = acs_response(10, &seq, &req, &type, buffer);
    ASSERT_NE(type, RT_NONE) << "no final response after " << entries << " entries";
    if (type == RT_ACKNOWLEDGE) continue;
    QUERY_VOL_RESPONSE record{};
    std::memcpy(&record, buffer, sizeof record);  // the record of each response
    entries += record.count;
    if (type == RT_FINAL) {
      final_seen = true;
      EXPECT_EQ(s, STATUS_SUCCESS);
    }
  }
  EXPECT_EQ(entries, volumes);
}

TEST(LibraryEndToEndState, TheProgramStartsFromTheSavedState) {
  ssisim_test::TempDir dir;
  const std::string state = dir.file("library.db");
  {
    // An earlier run of the library mounted VOL002.
    ssisim::LibraryConfig config;
    config.inventory_path = tolma_test::example_inventory();
    config.state_path = state;
    std::string error;
    auto profile = ssisim::make_library_profile(config, error);
    ASSERT_NE(profile, nullptr) << error;
    std::vector<uint8_t> message(sizeof(MESSAGE_HEADER) + sizeof(MOUNT_REQUEST));
    MESSAGE_HEADER h{};
    h.command = COMMAND_MOUNT;
    h.message_options = EXTENDED;
    h.version = VERSION4;
    MOUNT_REQUEST m{};
    m.volume_id = st_vol("VOL002");
    m.count = 1;
    m.drive_id[0] = D1;
    std::memcpy(message.data(), &h, sizeof h);
    std::memcpy(message.data() + sizeof h, &m, sizeof m);
    ssisim::Request request;
    request.message = message.data();
    request.length = message.size();
    ssisim::ResponseList out;
    profile->answer(request, out);
    // The turn ends as in the event loop, with the turns that follow at
    // once while the profile asks for them: the change is saved, its
    // responses handed out.
    auto& deferred = dynamic_cast<ssisim::DeferredAnswers&>(*profile);
    std::vector<ssisim::DeferredAnswers::Deferred> released;
    for (int turn = 0; turn < 100; ++turn) {
      profile->end_turn();
      const auto now = ssisim::DeferredAnswers::Clock::now();
      deferred.poll_deferred(now, released);
      if (deferred.working_elsewhere()) {  // the save runs on the profile's thread
        pollfd ready{deferred.ready_fd(), POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 30000), 1);
        continue;
      }
      std::optional<ssisim::DeferredAnswers::Clock::time_point> next = deferred.next_deadline();
      if (!next || *next > now) break;
    }
    ASSERT_FALSE(released.empty());
    ASSERT_GE(released.back().response.size(), sizeof(MESSAGE_HEADER) + 4);
    ASSERT_EQ(load_be32(released.back().response.data() + sizeof(MESSAGE_HEADER)),
              static_cast<uint32_t>(STATUS_SUCCESS));
  }
  SimProcess sim({"--profile", "library", "--state", state, "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  setenv("TOLMA_SSI_SOCKET", std::to_string(sim.port()).c_str(), 1);
  QU_DRIVE_STATUS d = st_query_drive(2);
  EXPECT_EQ(d.status, STATUS_DRIVE_IN_USE);
  EXPECT_STREQ(d.vol_id.external_label, "VOL002");
}

}  // namespace
