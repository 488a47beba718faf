// acs_response: the wait, classification by message options, the status
// rules, the failure rows and their logged lines, and acs_type_response.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "acs_outstanding.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "capture.h"
#include "cl_ipc.h"
#include "fake_gateway.h"
#include "response_fixture.h"

using namespace resp_test;

namespace {

// Out-parameters start with values no path writes, so that a test can see
// which ones a path wrote.
struct Outs {
  SEQ_NO seq = 0xAAAA;
  REQ_ID req = 0xBBBB;
  ACS_RESPONSE_TYPE type = RT_FIRST;
  Bytes buffer = Bytes(4096, 0xEE);
  STATUS read(int timeout = 5) { return acs_response(timeout, &seq, &req, &type, buffer.data()); }
  bool untouched() const { return buffer == Bytes(4096, 0xEE); }
};

// A final mount response of the given version and status.
Msg mount_response(int version, STATUS status, uint8_t options = 0) {
  Msg m(COMMAND_MOUNT, EXTENDED | options, version, 52);
  m.rs(0, status, TYPE_NONE).text(40, "VOL001").bytes(47, {0, 0, 1, 2});
  return m;
}

const char* const kLine = "\n\n";  // acs_error lines end in the message's newline and its own

}  // namespace

TEST(ResponseWait, PollingWithNothingWaitingReturnsPendingAtOnce) {
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  LogCapture log;
  Outs o;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(o.read(0), STATUS_PENDING);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(o.type, RT_NONE);
  EXPECT_EQ(o.seq, 0xAAAA);
  EXPECT_TRUE(o.untouched());
  EXPECT_EQ(log.all(), "");
}

TEST(ResponseWait, NoLimitWaitsForTheMessage) {
  Msg m = mount_response(VERSION4, STATUS_SUCCESS);
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    deliver(m.wire());
  });
  Outs o;
  EXPECT_EQ(o.read(-1), STATUS_SUCCESS);
  later.join();
  EXPECT_EQ(o.type, RT_FINAL);
}

// A process with more open files than a select set holds (a backup daemon
// is one) has its own socket beyond that set: it still waits for and reads
// every response of its request.
TEST(ResponseWait, OwnSocketBeyondTheSelectSetLimit) {
  constexpr rlim_t kWanted = FD_SETSIZE + 256;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < kWanted) {
    if (limit.rlim_max < kWanted) limit.rlim_max = kWanted;
    limit.rlim_cur = kWanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) GTEST_SKIP() << "cannot open more than FD_SETSIZE files";
  }
  constexpr uint16_t kPacketId = 5;
  tolma_test::FakeGateway gw([](const Bytes&) {
    Msg ack(COMMAND_MOUNT, EXTENDED | ACKNOWLEDGE, VERSION4, 44);
    ack.put16p(56, kPacketId);
    ack.rs(0, STATUS_VALID, TYPE_NONE).u16(40, 9);
    Msg progress = mount_response(VERSION4, STATUS_SUCCESS, INTERMEDIATE);
    progress.put16p(56, kPacketId);
    Msg final_response = mount_response(VERSION4, STATUS_SUCCESS);
    final_response.put16p(56, kPacketId);
    return std::vector<Bytes>{ack.wire(), progress.wire(), final_response.wire()};
  });
  ASSERT_TRUE(gw.ok());
  gw.export_socket_name();
  unsetenv("TOLMA_PACKET_VERSION");
  // The own socket is made on the first request, after these.
  std::vector<int> fillers;
  for (;;) {
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    if (fd >= FD_SETSIZE + 16) break;
  }

  VOLID vol{};
  std::memcpy(vol.external_label, "VOL001", 6);
  DRIVEID drive{{{0, 0}, 1}, 2};
  ASSERT_EQ(acs_mount(kPacketId, 0, vol, drive, 0, 0), STATUS_SUCCESS);
  EXPECT_GE(sd_in, FD_SETSIZE);
  std::vector<ACS_RESPONSE_TYPE> types;
  for (int i = 0; i < 3; ++i) {
    Outs o;
    ASSERT_EQ(o.read(5), STATUS_SUCCESS) << "response " << i;
    EXPECT_EQ(o.seq, kPacketId);
    types.push_back(o.type);
  }
  EXPECT_EQ(types, (std::vector<ACS_RESPONSE_TYPE>{RT_ACKNOWLEDGE, RT_INTERMEDIATE, RT_FINAL}));
  for (int fd : fillers) close(fd);
}

// Only responses to requests this process has outstanding are taken: one
// left on the port by its earlier owner, one for a request that has ended,
// or a second acknowledgement naming another request id is logged and
// dropped, and the call goes on waiting within its timeout.
TEST(ResponseMatching, ResponsesNoRequestAwaitsAreDroppedAndTheWaitGoesOn) {
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  acs_outstanding_clear();
  LogCapture log;
  auto send_unrecorded = [](const Msg& m) {
    return tolma_test::FakeGateway::send_to(my_sock_name, from_ssi(m.wire()));
  };
  auto ack = [](uint16_t message_id) {
    Msg m(COMMAND_MOUNT, EXTENDED | ACKNOWLEDGE, VERSION4, 44);
    m.rs(0, STATUS_VALID, TYPE_NONE).u16(40, message_id);
    return m;
  };

  // Alone, a stray response leaves the call to end at its timeout.
  ASSERT_TRUE(send_unrecorded(mount_response(VERSION4, STATUS_SUCCESS)));
  Outs stray;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stray.read(1), STATUS_PENDING);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(stray.type, RT_NONE);
  EXPECT_TRUE(stray.untouched());
  EXPECT_TRUE(
      log.contains("acs_response: a response to packet id 258, command MOUNT, that no request of "
                   "this process awaits; dropped"))
      << log.all();

  // The request goes out: its acknowledgement is taken, one naming another
  // request id is not, and neither is anything after its final response.
  acs_outstanding_add(0x0102, COMMAND_MOUNT);
  ASSERT_TRUE(send_unrecorded(ack(7)));
  ASSERT_TRUE(send_unrecorded(ack(8)));
  Msg refused = mount_response(VERSION4, STATUS_VOLUME_IN_USE);
  ASSERT_TRUE(send_unrecorded(refused));
  ASSERT_TRUE(send_unrecorded(mount_response(VERSION4, STATUS_SUCCESS)));
  Outs first, second, late;
  EXPECT_EQ(first.read(), STATUS_SUCCESS);
  EXPECT_EQ(first.type, RT_ACKNOWLEDGE);
  EXPECT_EQ(first.req, 7);
  EXPECT_EQ(second.read(), STATUS_VOLUME_IN_USE);
  EXPECT_EQ(second.type, RT_FINAL);
  EXPECT_EQ(late.read(1), STATUS_PENDING);
  EXPECT_TRUE(late.untouched());
  EXPECT_EQ(acs_outstanding_count(), 0);
}

// A response counts only when it comes from the SSI the requests went to:
// one whose return socket names anything else is dropped before it can end
// a request, and only the first such message is logged.
TEST(ResponseMatching, ResponsesNotFromTheSsiAreDropped) {
  setenv("TOLMA_SSI_SOCKET", "50004", 1);
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  ASSERT_STREQ(acs_get_sockname(), "50004");
  acs_outstanding_clear();
  LogCapture log;
  acs_outstanding_add(0x0102, COMMAND_MOUNT);
  const char* const foreign[] = {"", "50005", "5000", "500040", "50004x", "x50004", "-50004"};
  for (const char* name : foreign) {
    Bytes forged = tolma_test::FakeGateway::with_return_socket(mount_response(VERSION4, STATUS_SUCCESS).wire(), name);
    ASSERT_TRUE(tolma_test::FakeGateway::send_to(my_sock_name, forged));
    Outs dropped;
    EXPECT_EQ(dropped.read(0), STATUS_PENDING) << '"' << name << '"';
    EXPECT_EQ(dropped.type, RT_NONE);
    EXPECT_TRUE(dropped.untouched());
  }
  // The SSI's own name, whether or not written with leading zeros.
  Bytes refused =
      tolma_test::FakeGateway::with_return_socket(mount_response(VERSION4, STATUS_DRIVE_IN_USE).wire(), "0050004");
  ASSERT_TRUE(tolma_test::FakeGateway::send_to(my_sock_name, refused));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_DRIVE_IN_USE);
  EXPECT_EQ(o.type, RT_FINAL);
  EXPECT_TRUE(o.untouched());
  EXPECT_EQ(log.all(),
            "acs_response: a message from socket \"\", not the SSI's socket 50004; dropped (such messages are logged "
            "only once)\n");
  EXPECT_EQ(acs_outstanding_count(), 0);
}

TEST(ResponseClassify, AcknowledgementIsCopiedWhole) {
  for (int version : {4, 3}) {
    Msg m(COMMAND_MOUNT, EXTENDED | ACKNOWLEDGE, version, 44);
    m.rs(0, STATUS_VALID, TYPE_NONE).u16(40, 0x0A0B);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_SUCCESS);
    EXPECT_EQ(o.type, RT_ACKNOWLEDGE);
    EXPECT_EQ(o.seq, 0x0102);
    EXPECT_EQ(o.req, 0x0A0B);
    Bytes expected = from_ssi(m.b);  // the message as sent, then zeros up to 4096
    expected[71] = 4;                // converted up to version 4
    EXPECT_EQ(o.buffer, expected);
  }
}

TEST(ResponseClassify, AcknowledgementWithABadVersionIsStillCopied) {
  for (int version : {5, 1}) {
    Msg m(COMMAND_QUERY, EXTENDED | ACKNOWLEDGE, version, 44);
    m.u16(40, 77);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_SUCCESS);
    EXPECT_EQ(o.type, RT_ACKNOWLEDGE);
    EXPECT_EQ(o.req, 77);
    EXPECT_EQ(o.buffer, from_ssi(m.b));
  }
}

TEST(ResponseClassify, FailedFinalStatusLeavesTheBufferUntouched) {
  struct {
    int version;
    STATUS status;
  } cases[] = {
      {VERSION4, STATUS_DRIVE_IN_USE},
      {VERSION2, STATUS_DRIVE_IN_USE},
      {VERSION4, STATUS_INVALID_CAP},
      {VERSION4, STATUS_MULTI_ACS_AUDIT},
      {5, STATUS_SUCCESS},
      {1, STATUS_SUCCESS},
      // A status that also names a failure of the IPC layer is still the
      // server's answer: a final response, not a failed read.
      {VERSION4, STATUS_IPC_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    LogCapture log;
    ASSERT_TRUE(deliver(mount_response(c.version, c.status).wire()));
    Outs o;
    EXPECT_EQ(o.read(), c.version >= 2 && c.version <= 4 ? c.status : STATUS_INVALID_VERSION);
    EXPECT_EQ(o.type, RT_FINAL);
    EXPECT_EQ(o.seq, 0x0102);
    EXPECT_EQ(o.req, 0);
    EXPECT_TRUE(o.untouched());
    EXPECT_EQ(log.all(), "");
  }
}

TEST(ResponseClassify, IntermediateIsUnpackedWhateverItsStatus) {
  Msg m(COMMAND_EJECT, EXTENDED | INTERMEDIATE, VERSION4, 48);
  m.rs(0, STATUS_DRIVE_IN_USE, TYPE_NONE).bytes(40, {0, 0, 1});
  ASSERT_TRUE(deliver(m.wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_SUCCESS);
  EXPECT_EQ(o.type, RT_INTERMEDIATE);
  EXPECT_EQ(rd32(o.buffer.data(), 0), STATUS_DRIVE_IN_USE);
}

TEST(ResponseClassify, SuccessStatusesOfTheFinalSetAreUnpacked) {
  for (STATUS status : {STATUS_DONE, STATUS_RECOVERY_COMPLETE, STATUS_NORMAL, STATUS_VALID}) {
    ASSERT_TRUE(deliver(mount_response(VERSION4, status).wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_SUCCESS);
    EXPECT_EQ(rd32(o.buffer.data(), 0), status);
  }
}

TEST(ResponseClassify, InvalidCapIsAcceptedOnlyBeforeConversion) {
  ASSERT_TRUE(deliver(mount_response(VERSION3, STATUS_INVALID_CAP).wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_SUCCESS);
  EXPECT_EQ(rd32(o.buffer.data(), 0), STATUS_INVALID_CAP);
}

TEST(ResponseClassify, IdleReturnsItsOwnStatusUnlessConverted) {
  for (int version : {4, 3, 2}) {
    Msg m(COMMAND_IDLE, EXTENDED, version, 40);
    m.rs(0, STATUS_DONE, TYPE_NONE);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    EXPECT_EQ(o.read(), version == 4 ? STATUS_DONE : STATUS_SUCCESS);
    EXPECT_EQ(rd32(o.buffer.data(), 0), STATUS_DONE);
  }
}

TEST(ResponseClassify, IntermediateThatCannotBeConvertedIsNotUnpacked) {
  Msg m(COMMAND_QUERY, EXTENDED | INTERMEDIATE, VERSION3, 48);
  m.u32(40, TYPE_MIXED_MEDIA_INFO);
  ASSERT_TRUE(deliver(m.wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_INVALID_TYPE);
  EXPECT_EQ(o.type, RT_INTERMEDIATE);
  EXPECT_TRUE(o.untouched());
}

TEST(ResponseFailures, ExtendedBitClear) {
  LogCapture log;
  ASSERT_TRUE(deliver(Msg(COMMAND_MOUNT, 0, VERSION4, 52).wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(o.type, RT_FIRST);
  EXPECT_EQ(o.seq, 0xAAAA);
  EXPECT_EQ(o.req, 0xBBBB);
  EXPECT_TRUE(o.untouched());
  EXPECT_EQ(log.all(), std::string("acs_response: FATAL_ERROR! extended options not set.") + kLine);
}

TEST(ResponseFailures, CommandsWithoutARecord) {
  for (int command :
       {int(COMMAND_RECOVERY), int(COMMAND_UNSOLICITED_EVENT), int(COMMAND_TERMINATE), int(COMMAND_ABORT), 0, 25}) {
    SCOPED_TRACE(command);
    LogCapture log;
    ASSERT_TRUE(deliver(Msg(static_cast<COMMAND>(command), EXTENDED, VERSION4, 40).wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
    EXPECT_EQ(o.type, RT_FINAL);
    EXPECT_EQ(log.all(), std::string("acs_response: FATAL_ERROR! Bad command value for response packet.") + kLine);
  }
}

TEST(ResponseFailures, UnpackingFailuresLogBothLines) {
  struct {
    const char* name;
    COMMAND command;
    uint8_t options;
    int type_at;
    TYPE type;
    std::string lines;
  } cases[] = {
      {"vary panel", COMMAND_VARY, 0, 44, TYPE_PANEL,
       std::string("acs_vary_response: FATAL_ERROR! Library entity type returned, 18 is invalid for varies.") + kLine +
           "acs_response: FATAL_ERROR! acs_vary_response() failed." + kLine},
      {"query volume range", COMMAND_QUERY, 0, 40, TYPE_VOLUME_RANGE,
       std::string("acs_query_response: FATAL_ERROR! Library entity type returned, 35, is invalid for queries.") +
           kLine + "acs_response: FATAL_ERROR! acs_query_response() failed." + kLine},
      {"intermediate query of a bad type", COMMAND_QUERY, INTERMEDIATE, 40, TYPE_CELL,
       std::string("acs_query_response: FATAL_ERROR! Library entity type returned, 4, is invalid for queries.") +
           kLine + "acs_response: FATAL_ERROR! acs_query_response() failed." + kLine},
      {"audit of drives", COMMAND_AUDIT, 0, 44, TYPE_DRIVE,
       std::string("acs_audit_fin_response: FATAL_ERROR! Library entity type returned, 11, is invalid for audits.") +
           kLine + "acs_response: FATAL_ERROR! bad final response for query request." + kLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Msg m(c.command, EXTENDED | c.options, VERSION4, 52);
    m.u32(c.type_at, c.type);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
    EXPECT_EQ(log.all(), c.lines);
  }
}

// A vary record of an unknown TYPE keeps the status, state and count written
// before the TYPE was judged; an audit record of an unknown TYPE is not
// written at all.
TEST(ResponseFailures, RecordsLeftByUnknownTypes) {
  LogCapture log;
  Msg vary(COMMAND_VARY, EXTENDED, VERSION4, 52 + 44);
  vary.rs(0, STATUS_DONE, TYPE_NONE).u32(40, STATE_ONLINE).u32(44, TYPE_PANEL).u16(48, 1).bytes(52, {0, 1, 2});
  ASSERT_TRUE(deliver(vary.wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
  Rec expected;
  expected.u32(0, STATUS_DONE).u32(4, STATE_ONLINE).u16(8, 1);
  EXPECT_EQ(o.buffer, expected.b);

  Msg audit(COMMAND_AUDIT, EXTENDED, VERSION4, 52 + 44);
  audit.rs(0, STATUS_DONE, TYPE_NONE).u32(44, TYPE_DRIVE).u16(48, 1);
  ASSERT_TRUE(deliver(audit.wire()));
  Outs o2;
  EXPECT_EQ(o2.read(), STATUS_PROCESS_FAILURE);
  EXPECT_TRUE(o2.untouched());
}

TEST(ResponseFailures, ReadFailureLogsThreeLines) {
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  LogCapture log;
  // The header promises 300 bytes; the peer closes after 100.
  Msg m = mount_response(VERSION4, STATUS_SUCCESS);
  m.put32p(0, 300);
  Bytes part(m.b.begin(), m.b.begin() + 100);
  ASSERT_TRUE(tolma_test::FakeGateway::send_to(my_sock_name, part));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_IPC_FAILURE);
  EXPECT_EQ(o.type, RT_NONE);
  EXPECT_TRUE(o.untouched());
  std::string read_failed = "FATAL_ERROR! cl_ipc_read() failed.";
  EXPECT_EQ(log.all(), "acs_ipc_read: " + read_failed + kLine + "acs_ipc_read: " + read_failed + kLine +
                           "acs_response: " + read_failed + kLine);
}

namespace {
void st_on_alarm(int) {}
}  // namespace

// A signal that ends the wait is no select failure worth a line of its own.
TEST(ResponseFailures, InterruptedWaitReportsOnlyTheReadFailure) {
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  struct sigaction action = {};
  struct sigaction old_action = {};
  action.sa_handler = st_on_alarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  LogCapture log;
  itimerval timer = {};
  timer.it_value.tv_usec = 200000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  Outs o;
  STATUS status = o.read(5);
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_EQ(status, STATUS_IPC_FAILURE);
  EXPECT_EQ(o.type, RT_NONE);
  EXPECT_TRUE(o.untouched());
  EXPECT_EQ(log.all(), std::string("acs_response: FATAL_ERROR! cl_ipc_read() failed.") + kLine);
}

TEST(ResponseFailures, MessageTooShortForItsHeaders) {
  LogCapture log;
  Msg m(COMMAND_MOUNT, EXTENDED, VERSION4, 0);
  ASSERT_TRUE(deliver(m.wire()));
  Outs o;
  EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(o.type, RT_FINAL);
  EXPECT_TRUE(o.untouched());
  EXPECT_EQ(log.all(), "acs_get_response: message of 224 bytes is too short for its body, response refused\n");

  // An acknowledgement that short is still handed over whole.
  log.clear();
  Msg ack(COMMAND_MOUNT, EXTENDED | ACKNOWLEDGE, VERSION4, 0);
  ASSERT_TRUE(deliver(ack.wire()));
  EXPECT_EQ(o.read(), STATUS_SUCCESS);
  EXPECT_EQ(o.type, RT_ACKNOWLEDGE);
  EXPECT_EQ(o.req, 0);
  EXPECT_EQ(o.buffer, from_ssi(ack.b));
  EXPECT_EQ(log.all(), "");
}

TEST(ResponseFailures, NullArgumentsAreRefused) {
  SEQ_NO seq;
  REQ_ID req;
  ACS_RESPONSE_TYPE type;
  uint8_t buffer[16];
  EXPECT_EQ(acs_response(0, nullptr, &req, &type, buffer), STATUS_INVALID_VALUE);
  EXPECT_EQ(acs_response(0, &seq, &req, &type, nullptr), STATUS_INVALID_VALUE);
}

TEST(ResponseTypeNames, TableAndUnknownValues) {
  EXPECT_STREQ(acs_type_response(RT_FINAL), "RT_FINAL");
  EXPECT_STREQ(acs_type_response(RT_NONE), "RT_NONE");
  EXPECT_STREQ(acs_type_response(RT_ACKNOWLEDGE), "RT_ACKNOWLEDGE");
  EXPECT_STREQ(acs_type_response(RT_INTERMEDIATE), "RT_INTERMEDIATE");
  for (int v : {0, 5, 99, -1}) EXPECT_STREQ(acs_type_response(static_cast<ACS_RESPONSE_TYPE>(v)), "RT_LAST");
}

TEST(ResponseFailures, ListCountsThatDoNotFitAreRefused) {
  struct {
    const char* name;
    COMMAND command;
    uint8_t options;
    int body_size;
    int count_at;
    int count;
    int type_at;
    TYPE type;
    std::string lines;
  } cases[] = {
      {"eject beyond the record", COMMAND_EJECT, 0, 48 + 43 * 48, 44, 43, -1, TYPE_NONE,
       "acs_response: list count 43 exceeds 42, response refused\n"},
      {"set clean past the message", COMMAND_SET_CLEAN, 0, 44 + 48, 42, 2, -1, TYPE_NONE,
       "acs_response: list count 2 runs past the message of 316 bytes, response refused\n"},
      {"lock drives past the message", COMMAND_LOCK, 0, 48 + 44, 44, 2, 40, TYPE_DRIVE,
       "acs_response: list count 2 runs past the message of 316 bytes, response refused\n"},
      {"intermediate audit", COMMAND_AUDIT, INTERMEDIATE, 48 + 50 * 48, 44, 50, -1, TYPE_NONE,
       std::string("acs_audit_int_response: list count 50 exceeds 42, response refused\n") +
           "acs_response: FATAL_ERROR! bad intermediate response for query request.\n\n"},
      {"final audit", COMMAND_AUDIT, 0, 52 + 44, 48, 2, 44, TYPE_LSM,
       std::string("acs_audit_fin_response: list count 2 runs past the message of 320 bytes, response refused\n") +
           "acs_response: FATAL_ERROR! bad final response for query request.\n\n"},
      {"vary", COMMAND_VARY, 0, 52 + 44 * 43, 48, 43, 44, TYPE_PORT,
       std::string("acs_vary_response: list count 43 exceeds 42, response refused\n") +
           "acs_response: FATAL_ERROR! acs_vary_response() failed.\n\n"},
      {"query", COMMAND_QUERY, INTERMEDIATE, 48 + 20, 44, 2, 40, TYPE_DRIVE,
       std::string("acs_query_response: query count 2 runs past the message of 292 bytes, response refused\n") +
           "acs_response: FATAL_ERROR! acs_query_response() failed.\n\n"},
      {"mount cut short", COMMAND_MOUNT, 0, 50, -1, 0, -1, TYPE_NONE,
       "acs_response: message of 274 bytes is too short for its body, response refused\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Msg m(c.command, EXTENDED | c.options, VERSION4, c.body_size);
    if (c.type_at >= 0) m.u32(c.type_at, c.type);
    if (c.count_at >= 0) m.u16(c.count_at, c.count);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    EXPECT_EQ(o.read(), STATUS_PROCESS_FAILURE);
    EXPECT_EQ(log.all(), c.lines);
    EXPECT_TRUE(o.untouched());
  }
}

// Messages of random bytes, with counts biased towards their limits: every
// one is answered with a status, and nothing is read or written outside the
// message and the 4096-byte buffer (the sanitizer build checks the latter).
TEST(ResponseFailures, RandomMessagesAreAnsweredWithAStatus) {
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  LogCapture log;
  uint32_t seed = 12345;
  int unpacked = 0;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int i = 0; i < 400; ++i) {
    int body = static_cast<int>(next() % (4096 - 224 + 1));
    Msg m(static_cast<COMMAND>(next() % 27), uint8_t(EXTENDED | (next() & 0x06)), int32_t(2 + next() % 3), body);
    for (int at = 0; at < body; ++at) m.u8(at, int(next() & 0xFF));
    // Counts and types where the bodies keep them.
    int counts[] = {40, 42, 44, 48, 52};
    for (int at : counts) {
      if (at + 2 <= body) m.u16(at, next() % 4 == 0 ? next() : next() % 50);
    }
    if (44 <= body) m.u32(40, next() % 4 == 0 ? next() : next() % 40);
    if (48 <= body && next() % 2) m.u32(44, next() % 40);
    if (body >= 4) m.u32(0, next() % 3 == 0 ? 0u : next() % 100);
    ASSERT_TRUE(deliver(m.wire()));
    Outs o;
    STATUS s = o.read();
    EXPECT_NE(s, STATUS_PENDING);
    EXPECT_NE(o.type, RT_NONE);
    if (s == STATUS_SUCCESS && o.type != RT_ACKNOWLEDGE) ++unpacked;
  }
  EXPECT_GT(unpacked, 40) << "the messages reach the unpackers";
}

// With no descriptor left the one-time set-up cannot create the socket: the
// first call reports it; the next finds no socket to wait on.
TEST(ResponseFailures, SetupFailureThenNoSocketToWaitOn) {
  LogCapture log;
  // Lines sent to the event logger fall back to standard error while the
  // process has no socket.
  StderrCapture err;
  int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit old_limit;
  getrlimit(RLIMIT_NOFILE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = static_cast<rlim_t>(lowest);
  setrlimit(RLIMIT_NOFILE, &limit);

  Outs o;
  STATUS first = o.read(0);
  ACS_RESPONSE_TYPE first_type = o.type;
  setrlimit(RLIMIT_NOFILE, &old_limit);
  // The set-up has handed the message log to the event-log forwarder;
  // collect it here again.
  LogCapture second_log;
  o.type = RT_FIRST;
  STATUS second = o.read(0);

  const std::string text = err.text();
  err.restore();

  EXPECT_EQ(first, STATUS_IPC_FAILURE);
  EXPECT_EQ(first_type, RT_NONE);
  EXPECT_NE(text.find("acs_verify_ssi_running: FATAL_ERROR! cl_ipc_create() failed.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("acs_response: Format undefined for message 19\n"), std::string::npos) << text;
  EXPECT_EQ(second, STATUS_IPC_FAILURE);
  EXPECT_EQ(o.type, RT_NONE);
  // The failed wait is reported in the message log, like the read failure.
  EXPECT_EQ(second_log.all(), std::string("acs_select_input: select() failed, errno=9\n") +
                                  "acs_response: FATAL_ERROR! cl_ipc_read() failed." + kLine);
  EXPECT_EQ(text.find("acs_select_input"), std::string::npos) << text;
  EXPECT_TRUE(o.untouched());
}
