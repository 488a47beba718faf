// Faults from peers and from the process's surroundings, seen through the
// client library: peers that stop in the middle of a message or lie about
// its length, a peer that connects and never writes, signals in every
// blocking call, the gateway going away and coming back, no event logger,
// and a burst of messages that fills the write queue.
//
// After every fault the next good message must still be read whole: a fault
// costs at most the one message it spoiled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acs_outstanding.h"
#include "acsapi.h"
#include "acsipc.h"
#include "be.h"
#include "capture.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "harness.h"
#include "loopback.h"
#include "ml_log.h"
#include "test_process.h"

namespace {

using hardening::Bytes;

std::vector<std::string> st_lines;
void st_capture(const char* text) { st_lines.emplace_back(text); }

// Sends a response to the own socket as the gateway would, for a request
// that this process is taken to have outstanding.
bool st_send_response(int port, const Bytes& message) {
  acs_outstanding_add(load_be16(&message[56]), static_cast<COMMAND>(load_be32(&message[60])));
  return hardening::send_message(port, message);
}

bool st_logged(const char* part) {
  for (const auto& l : st_lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The client's set-up with its log lines captured instead of forwarded.
class ClientFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
    ml_output_register(st_capture);
    st_lines.clear();
    own_port = std::atoi(my_sock_name);
    ASSERT_GT(own_port, 0);
  }
  void TearDown() override { ml_output_register(nullptr); }

  // A good final idle response: the response after a fault must come whole.
  void expect_good_message_read(uint16_t packet_id) {
    ASSERT_TRUE(st_send_response(own_port, good(packet_id)));
    SEQ_NO seq = 0;
    REQ_ID req = 99;
    ACS_RESPONSE_TYPE type = RT_NONE;
    uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
    EXPECT_EQ(acs_response(5, &seq, &req, &type, buffer), STATUS_SUCCESS);
    EXPECT_EQ(type, RT_FINAL);
    EXPECT_EQ(seq, packet_id);
    EXPECT_EQ(req, 0);
  }
  // acs_response(timeout) with a SIGALRM after `signal_ms` that ends a
  // call still blocked then: what it returned, and how long it took.
  struct Answer {
    STATUS status;
    ACS_RESPONSE_TYPE type;
    long took_ms;
  };
  static Answer response_within(int timeout, int signal_ms) {
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_FINAL;
    uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
    long start = hardening::now_ms();
    STATUS status;
    {
      hardening::SignalTimer alarm(signal_ms);
      status = acs_response(timeout, &seq, &req, &type, buffer);
    }
    return Answer{status, type, hardening::now_ms() - start};
  }
  static Bytes good(uint16_t packet_id) {
    return hardening::response_message(264, packet_id, COMMAND_IDLE, EXTENDED, STATUS_SUCCESS);
  }
  int own_port = -1;
};

struct BrokenPeer {
  const char* name;
  size_t sent;      // bytes the peer writes before it closes
  long byte_count;  // what its IPC header says
};
void PrintTo(const BrokenPeer& p, std::ostream* os) { *os << p.name; }

class BrokenPeers : public ClientFaults, public ::testing::WithParamInterface<BrokenPeer> {};

TEST_P(BrokenPeers, CostOnlyTheirOwnMessage) {
  const BrokenPeer& c = GetParam();
  Bytes whole = hardening::response_message(4096, 7, COMMAND_IDLE, EXTENDED, STATUS_SUCCESS, c.byte_count);
  Bytes part(whole.begin(), whole.begin() + static_cast<long>(c.sent));
  ASSERT_TRUE(hardening::send_message(own_port, part));

  SEQ_NO seq = 1234;
  REQ_ID req = 4321;
  ACS_RESPONSE_TYPE type = RT_FINAL;
  uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(acs_response(5, &seq, &req, &type, buffer), STATUS_IPC_FAILURE);
  EXPECT_EQ(type, RT_NONE);
  EXPECT_EQ(seq, 1234);  // untouched on a failed read
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB) << "the caller's buffer was written";
  EXPECT_TRUE(st_logged("acs_response: FATAL_ERROR! cl_ipc_read() failed."));

  expect_good_message_read(8);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, BrokenPeers,
    ::testing::Values(BrokenPeer{"closes_at_once", 0, 264}, BrokenPeer{"closes_in_header", 30, 264},
                      BrokenPeer{"closes_after_header", 56, 264}, BrokenPeer{"closes_in_body", 200, 264},
                      BrokenPeer{"count_above_what_is_sent", 264, 4096}, BrokenPeer{"count_zero", 264, 0},
                      BrokenPeer{"count_below_header", 264, 55}, BrokenPeer{"count_above_maximum", 264, 4097},
                      BrokenPeer{"count_negative", 264, 0xFFFFFFFFL}),
    [](const auto& p) { return std::string(p.param.name); });

// A peer that connects and then neither writes nor closes holds the reader
// until a signal ends the read; the signal gives a clean failure and the next
// message is read.
TEST_F(ClientFaults, SilentPeerIsEndedBySignalDuringRead) {
  int silent = hardening::connect_loopback(own_port);
  ASSERT_GE(silent, 0);
  Answer a = response_within(5, 300);
  close(silent);
  EXPECT_EQ(a.status, STATUS_IPC_FAILURE);
  EXPECT_EQ(a.type, RT_NONE);
  EXPECT_GE(hardening::SignalTimer::count(), 1);
  expect_good_message_read(9);
}

// A peer that connects and sends nothing more is dropped once the reader's
// wait for more bytes has passed: the call ends on its own with a clean
// failure (the signal armed here only keeps the test bounded), and the next
// message is read.
TEST_F(ClientFaults, SilentPeerIsDroppedAfterTheReadWait) {
  for (size_t sent : {size_t{0}, size_t{100}}) {  // nothing at all; part of a message
    int silent = hardening::connect_loopback(own_port);
    ASSERT_GE(silent, 0);
    Bytes part = good(12);
    part.resize(sent);
    ASSERT_TRUE(hardening::write_all(silent, part));
    Answer a = response_within(1, cl_read_wait * 1000 + 3000);
    close(silent);
    EXPECT_EQ(hardening::SignalTimer::count(), 0) << "only the guard ended the call";
    EXPECT_LT(a.took_ms, cl_read_wait * 1000L + 2000) << sent << " bytes";
    EXPECT_EQ(a.status, STATUS_IPC_FAILURE);
    EXPECT_EQ(a.type, RT_NONE);
    expect_good_message_read(13);
  }
}

// A peer that trickles its message, one byte at a time with pauses shorter
// than the read wait, may not hold the reader past one read wait: the whole
// message must be in within cl_read_wait seconds, so that acs_response ends
// within its timeout and one read wait.
TEST_F(ClientFaults, TricklingPeerDoesNotOutlastTimeoutAndOneReadWait) {
  const int saved_wait = cl_read_wait;
  cl_read_wait = 1;
  int trickler = hardening::connect_loopback(own_port);
  ASSERT_GE(trickler, 0);
  std::atomic<bool> done{false};
  std::thread peer([&] {
    const Bytes message = good(14);
    // At most 6 s: long enough to show a reader that waits per byte.
    for (size_t i = 0; i < message.size() && i < 30 && !done; ++i) {
      if (write(trickler, &message[i], 1) != 1) break;
      usleep(200000);
    }
  });
  Answer a = response_within(1, 10000);
  done = true;
  peer.join();
  close(trickler);
  cl_read_wait = saved_wait;
  EXPECT_LT(a.took_ms, (1 + 1) * 1000L + 700) << "acs_response(1) was held by a trickling peer";
  EXPECT_EQ(a.status, STATUS_IPC_FAILURE);
  EXPECT_EQ(a.type, RT_NONE);
  expect_good_message_read(15);
}

// A connection from a peer outside this host is closed unread. When it was
// the only one waiting, the call must still end within the caller's timeout
// rather than wait in accept for whoever connects next.
bool st_refuse_first_peer(const struct sockaddr_in*) {
  static int seen = 0;
  return ++seen > 1;
}

TEST_F(ClientFaults, ForeignPeerAloneDoesNotOutlastTheCallersTimeout) {
  cl_ipc_peer_check = st_refuse_first_peer;  // the first connection counts as foreign
  int foreign = hardening::connect_loopback(own_port);
  ASSERT_GE(foreign, 0);
  Answer a = response_within(0, 3000);
  close(foreign);
  cl_ipc_peer_check = cl_ipc_local_peer;
  EXPECT_LT(a.took_ms, 2000) << "acs_response(0) waited in accept after a refused peer";
  EXPECT_EQ(a.type, RT_NONE);
}

// A signal during the wait for input ends the wait: no line about a failed
// select, message 2, RT_NONE, and the library goes on working.
TEST_F(ClientFaults, SignalDuringTheWaitForInput) {
  Answer a = response_within(-1, 200);  // no limit: only the signal ends it
  EXPECT_EQ(a.status, STATUS_IPC_FAILURE);
  EXPECT_EQ(a.type, RT_NONE);
  EXPECT_FALSE(st_logged("select() failed"));
  expect_good_message_read(10);
}

// A signal while accept waits for a peer gives STATUS_CANCELLED.
TEST_F(ClientFaults, SignalDuringAccept) {
  int count = -1;
  uint8_t buffer[MAX_MESSAGE_SIZE];
  STATUS status;
  {
    hardening::SignalTimer alarm(200);
    status = cl_ipc_read(buffer, &count);
  }
  EXPECT_EQ(status, STATUS_CANCELLED);
  EXPECT_EQ(count, -1);
  expect_good_message_read(11);
}

// A signal in the wait between two transmission attempts ends that wait
// early; the message is still sent once the receiver is up.
TEST_F(ClientFaults, SignalBetweenTransmissionAttemptsLosesNothing) {
  // A port that nobody holds: bound, then given back.
  int port = tolma_test::unused_loopback_port();
  ASSERT_GT(port, 0);

  // The receiver: a child that starts listening after 700 ms and reports the
  // bytes of the one message it gets through a pipe.
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    usleep(700 * 1000);
    int l = tolma_test::listen_loopback({.port = port, .reuse_address = true}, 5).fd;
    if (l < 0) _exit(1);
    alarm(10);
    int c = accept(l, nullptr, nullptr);
    uint8_t buf[8192];
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0)
      if (write(pipe_fd[1], buf, static_cast<size_t>(n)) != n) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);

  cl_retry_wait = 1;
  Bytes message = hardening::response_message(300, 77, COMMAND_IDLE, EXTENDED, STATUS_SUCCESS);
  for (size_t i = 224; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i);
  STATUS status;
  std::string name = std::to_string(port);
  {
    hardening::SignalTimer alarm(300);
    status = cl_ipc_write(name.c_str(), message.data(), static_cast<int>(message.size()));
  }
  EXPECT_EQ(status, STATUS_SUCCESS);
  EXPECT_GE(hardening::SignalTimer::count(), 1);

  Bytes got;
  uint8_t buf[8192];
  ssize_t n;
  while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
  close(pipe_fd[0]);
  tolma_test::wait_bounded(child, 10000);
  ASSERT_EQ(got.size(), message.size());
  EXPECT_TRUE(std::equal(got.begin() + 56, got.end(), message.begin() + 56));
}

// Messages sent while the receiver is down and input waits for this process
// go to the write queue. A burst of many fills it; when the receiver is back,
// reading the waiting input delivers every one, in order, unchanged.
TEST_F(ClientFaults, BurstIntoTheWriteQueueIsDeliveredWholeAndInOrder) {
  // Bound but not listening: every connection is refused.
  const tolma_test::LoopbackSocket bound = tolma_test::bind_loopback({.reuse_address = true});
  ASSERT_GE(bound.fd, 0);
  int probe = bound.fd;
  std::string name = std::to_string(bound.port);

  cl_retry_wait = 0;
  ASSERT_TRUE(hardening::send_message(own_port, good(1)));  // input waiting for this process

  constexpr int kBurst = 300;
  std::vector<Bytes> sent;
  for (int i = 0; i < kBurst; ++i) {
    size_t size = 56 + static_cast<size_t>(i * 37) % (MAX_MESSAGE_SIZE - 55);
    Bytes m(size, 0);
    for (size_t j = 56; j < size; ++j) m[j] = static_cast<uint8_t>(i + j);
    if (size >= 60) store_be32(m.data() + 56, static_cast<uint32_t>(i));
    ASSERT_EQ(cl_ipc_write(name.c_str(), m.data(), static_cast<int>(size)), STATUS_SUCCESS) << "message " << i;
    sent.push_back(m);
  }

  // The receiver comes up and collects on a thread of its own.
  ASSERT_EQ(listen(probe, 64), 0);
  std::vector<Bytes> received;
  std::atomic<bool> stop{false};
  std::thread collector([&] {
    long until = hardening::now_ms() + 20000;
    while (!stop && hardening::now_ms() < until && received.size() < sent.size()) {
      timeval tv{0, 100000};
      fd_set set;
      FD_ZERO(&set);
      FD_SET(probe, &set);
      if (select(probe + 1, &set, nullptr, nullptr, &tv) != 1) continue;
      int c = accept(probe, nullptr, nullptr);
      if (c < 0) continue;
      Bytes m;
      uint8_t buf[8192];
      ssize_t n;
      while ((n = read(c, buf, sizeof buf)) > 0) m.insert(m.end(), buf, buf + n);
      close(c);
      received.push_back(m);
    }
  });

  int count = 0;
  uint8_t buffer[MAX_MESSAGE_SIZE];
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_SUCCESS);  // delivers the queue behind it
  EXPECT_EQ(count, 264);
  collector.join();
  close(probe);

  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(received[i].size(), sent[i].size()) << "message " << i;
    ASSERT_EQ(load_be32(received[i].data()), sent[i].size());
    ASSERT_TRUE(std::equal(received[i].begin() + 56, received[i].end(), sent[i].begin() + 56)) << "message " << i;
  }
}

// With no event logger, a log line reaches standard error behind the
// fallback header: time stamp, the module type's name, request number 0.
TEST_F(ClientFaults, AbsentEventLoggerFallsBackToStandardError) {
  int probe = hardening::connect_loopback(50001);
  if (probe >= 0) {
    close(probe);
    GTEST_SKIP() << "an event logger listens on socket 50001";
  }
  cl_retry_wait = 0;
  cl_el_log_register();  // the forwarders of the set-up, in place of the capture

  StderrCapture capture;
  // A final response of a command that has no record logs message 13.
  ASSERT_TRUE(
      st_send_response(own_port, hardening::response_message(264, 5, COMMAND_RECOVERY, EXTENDED, STATUS_SUCCESS)));
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  STATUS status = acs_response(5, &seq, &req, &type, buffer);
  const std::string err = capture.text();
  capture.restore();

  EXPECT_EQ(status, STATUS_PROCESS_FAILURE);
  EXPECT_NE(err.find(std::string(cl_type(TYPE_NONE)) + "[0]:\n"), std::string::npos) << err;
  EXPECT_NE(err.find("acs_response: FATAL_ERROR! Bad command value for response packet."), std::string::npos) << err;
}

}  // namespace
