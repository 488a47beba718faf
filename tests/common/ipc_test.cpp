/*
 * Checks the message layer between processes of one host: opening the process's own listening
 * socket, single transmissions, waits for input, reading one message, and sending with retries and
 * a write queue. Tests that expect a message to be read or queued first call cl_ipc_create, which
 * fills the globals the later calls share: sd_in, my_sock_name, fd_list and cl_write_q. Outgoing
 * messages go to a Listener whose received bytes are compared, while incoming ones come from
 * loopback connections to my_sock_name. Log output is gathered through a hook, so a test can
 * demand an exact text or silence. Attempts that leave no other trace are counted by the sequence
 * numbers in the headers.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "capture.h"
#include "cl_ipc.h"
#include "cl_qm.h"
#include "ipc_peer.h"
#include "ml_log.h"

namespace {

// Prepares the settings and the log hook but leaves the library's globals alone: neither SetUp nor
// TearDown closes sd_in, empties the queue or resets max_retries. A test that expects starting
// values, such as sd_in being -1, therefore needs a process in which no earlier test has called
// cl_ipc_create.
class Ipc : public ::testing::Test {
 protected:
  void SetUp() override {
    // With both variables unset, cl_ipc_create works from its defaults whatever the environment of
    // the test run holds.
    unsetenv("CSI_RETRY_TIMEOUT");
    unsetenv("CSI_RETRY_TRIES");
    cl_ipc_host_lookup();  // a host name that does not resolve is logged now, not in the test
    // Clearing comes after the host lookup and before the hook is registered, so the text starts
    // empty and holds only what the test itself causes.
    hook_texts().clear();
    ml_output_register(collect_hook);
    cl_retry_wait = 0;  // no pauses between attempts unless a test needs them
  }
  void TearDown() override { ml_output_register(nullptr); }

  // The sequence number that the next transmission carries, found by
  // sending a probe (which itself takes one number).
  uint32_t probe_sequence(Listener& l) {
    unsigned char m[IPC_HEADER_SIZE] = {};
    EXPECT_EQ(cl_ipc_xmit(l.name(), m, sizeof m), STATUS_SUCCESS);
    std::vector<unsigned char> got;
    EXPECT_TRUE(l.receive(got));
    // The number sits big-endian in bytes 12 to 15, so at least 16 bytes must have arrived. A
    // failed probe gives 0, and the expectations above have already marked the test as failed.
    return got.size() >= 16 ? be32_at(got, 12) : 0;
  }

  // Counts by walking from the first member until no further one is found. The later steps ask for
  // the member after the one last located, so the walk moves the position the queue keeps.
  int queued() {
    int n = 0;
    for (QM_MID m = cl_qm_mlocate(cl_write_q, QM_POS_FIRST, 0); m != 0; m = cl_qm_mlocate(cl_write_q, QM_POS_AFTER, 0))
      ++n;
    return n;
  }
  // Gives nullptr for an empty queue. The callers assert that queued() is 1 before they
  // dereference the result.
  WRITE_Q_ENTRY* first_queued() {
    QM_MID m = cl_qm_mlocate(cl_write_q, QM_POS_FIRST, 0);
    return m == 0 ? nullptr : static_cast<WRITE_Q_ENTRY*>(cl_qm_maccess(cl_write_q, m));
  }
};

// ---- own socket ----

TEST_F(Ipc, CreateWithZeroTakesSystemPortAndSetsUpState) {
  // These are the values before any cl_ipc_create in this process; the same retry limit is
  // expected to be 15 once the socket exists.
  EXPECT_EQ(sd_in, -1);
  EXPECT_EQ(max_retries, 10);
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  ASSERT_GE(sd_in, 0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(sd_in, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // Port 0 lets the system choose, so the test asks the socket itself for its port and compares
  // that number, turned from network byte order into decimal text.
  EXPECT_EQ(std::string(my_sock_name), std::to_string(ntohs(addr.sin_port)));
  EXPECT_NE(std::string(my_sock_name), "0");
  // The own socket takes slot 0 of the watched descriptors, which is why cl_chk_input can report
  // it without further setup.
  EXPECT_EQ(n_fds, 1);
  EXPECT_EQ(fd_list[0], sd_in);
  ASSERT_NE(cl_write_q, 0);
  EXPECT_EQ(std::string(qm_mcb->slots[cl_write_q]->name), "IPC write queue for PID " + std::to_string(getpid()));
  EXPECT_EQ(max_retries, 15);  // defaults 10 and 2
  // The socket accepts connections.
  int fd = connect_loopback(my_sock_name);
  EXPECT_GE(fd, 0);
  close(fd);
}

// The empty, overlong and null names are refused without a log line, while "port" gets as far as
// the attempt and is logged. The long name has 15 characters, one more than the 14 bytes that the
// header keeps for the return socket.
TEST_F(Ipc, CreateRefusesBadNames) {
  EXPECT_EQ(cl_ipc_create(""), STATUS_INVALID_VALUE);
  EXPECT_EQ(cl_ipc_create("123456789012345"), STATUS_INVALID_VALUE);
  EXPECT_EQ(cl_ipc_create(nullptr), STATUS_INVALID_VALUE);
  EXPECT_EQ(sd_in, -1);
  EXPECT_EQ(cl_ipc_create("port"), STATUS_IPC_FAILURE);
  EXPECT_EQ(hook_texts(), "cl_ipc_create: Creating socket port failed on \"Invalid argument\"");
}

TEST_F(Ipc, CreateOnAPortInUseFails) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener busy;
  ASSERT_TRUE(busy.ok());
  EXPECT_EQ(cl_ipc_create(busy.name()), STATUS_IPC_FAILURE);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // system's own error text after the quote is left open.
  EXPECT_EQ(hook_texts().rfind("cl_ipc_create: Creating socket " + std::string(busy.name()) + " failed on \"", 0), 0u);
  // The old socket is closed and no longer watched: a wait does not fail on it.
  EXPECT_EQ(sd_in, -1);
  EXPECT_EQ(n_fds, 0);
  hook_texts().clear();
  EXPECT_EQ(cl_chk_input(0), 0);
  EXPECT_EQ(hook_texts(), "");
}

// A second cl_ipc_create replaces everything the first one set up: the descriptor, the port name
// and the queue with its undelivered message.
TEST_F(Ipc, RecreateClosesOldSocketAndDiscardsQueue) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  int old_fd = sd_in;
  std::string old_name = my_sock_name;
  unsigned char m[IPC_HEADER_SIZE] = {};
  // The message goes straight into the queue without an attempt to send it, so it is certain to be
  // there when the socket is created again.
  ASSERT_EQ(write_q_add("1", m, sizeof m, 3), 0);
  ASSERT_EQ(queued(), 1);
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  EXPECT_EQ(queued(), 0);
  EXPECT_NE(std::string(my_sock_name), old_name);
  EXPECT_EQ(fd_list[0], sd_in);
  // The system may hand the freed descriptor number to the new socket. Only when the numbers
  // differ does a failing fcntl show that the old one was closed.
  if (sd_in != old_fd) {
    EXPECT_EQ(fcntl(old_fd, F_GETFD), -1);
  }
  // Nothing may listen on the old port any more, so the connection has to be refused even where
  // the descriptor number was reused.
  EXPECT_EQ(connect_loopback(old_name.c_str()), -1);
}

// One pair of environment settings and the retry limit that cl_ipc_create must derive from it. A
// null pointer means the variable is unset, so the default of 10 for the timeout or 2 for the
// tries applies.
struct RetryCase {
  const char* timeout;  // nullptr: unset
  const char* tries;
  int expected;
};
class MaxRetries : public ::testing::TestWithParam<RetryCase> {};
// This suite does not use the Ipc fixture, so nothing else clears the variables; each case sets or
// unsets both.
TEST_P(MaxRetries, DerivedFromRetryTimeoutAndTries) {
  const RetryCase& c = GetParam();
  if (c.timeout)
    setenv("CSI_RETRY_TIMEOUT", c.timeout, 1);
  else
    unsetenv("CSI_RETRY_TIMEOUT");
  if (c.tries)
    setenv("CSI_RETRY_TRIES", c.tries, 1);
  else
    unsetenv("CSI_RETRY_TRIES");
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  EXPECT_EQ(max_retries, c.expected);
}
// The expected limits fit timeout times tries, halved, plus 5, with a floor of 10. So 30 and 3
// give 90 / 2 + 5 = 50, and 21 with the default 2 gives 26, while 2 and 2 would give 7 and are
// raised to 10. A negative timeout also ends at the floor. The last case overflows an int and must
// stop at the largest int instead of wrapping; it also shows that hexadecimal text is accepted.
INSTANTIATE_TEST_SUITE_P(Settings, MaxRetries,
                         ::testing::Values(RetryCase{"30", "3", 50}, RetryCase{"2", "2", 10},
                                           RetryCase{nullptr, nullptr, 15}, RetryCase{"21", nullptr, 26},
                                           RetryCase{nullptr, "0", 10}, RetryCase{"-40", "1", 10},
                                           RetryCase{"0x7fffffff", "0x7fffffff", 2147483647}));

// ---- one transmission attempt ----

TEST_F(Ipc, XmitFillsHeaderAndNumbersEveryAttempt) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  // Fixes the module type so that the value expected in bytes 4 to 7 is known.
  my_module_type = TYPE_NONE;
  Listener rx;
  ASSERT_TRUE(rx.ok());
  // The count in the header is 0 here, so the 100 found in the received header can only have been
  // written by cl_ipc_xmit.
  std::vector<unsigned char> msg = message_bytes(100, 0);
  msg[8] = 0xff;                                  // options: cleared by the sender
  msg[36] = 0x12;                                 // request id: left as the creator set it
  for (size_t i = 16; i < 30; ++i) msg[i] = 'x';  // return socket: overwritten, NUL-padded
  ASSERT_EQ(cl_ipc_xmit(rx.name(), msg.data(), 100), STATUS_SUCCESS);
  std::vector<unsigned char> first, second;
  ASSERT_TRUE(rx.receive(first));
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(be32_at(first, 0), 100u);
  EXPECT_EQ(be32_at(first, 4), static_cast<uint32_t>(TYPE_NONE));
  EXPECT_EQ(first[8], 0);
  std::string sock(reinterpret_cast<const char*>(&first[16]), 14);
  // The field is 14 bytes wide and the rest must be NUL: a port of five digits is followed by nine
  // NULs, and none of the 'x' bytes may survive.
  EXPECT_EQ(sock, std::string(my_sock_name) + std::string(14 - strlen(my_sock_name), '\0'));
  EXPECT_EQ(be32_at(first, 32), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(first[36], 0x12);
  for (size_t i = 56; i < 100; ++i) ASSERT_EQ(first[i], static_cast<unsigned char>(i));

  // The same buffer again carries the next number; a refused attempt takes one too.
  std::string nobody = unused_port();
  EXPECT_EQ(cl_ipc_xmit(nobody.c_str(), msg.data(), 100), STATUS_IPC_FAILURE);
  ASSERT_EQ(cl_ipc_xmit(rx.name(), msg.data(), 100), STATUS_SUCCESS);
  ASSERT_TRUE(rx.receive(second));
  // If the first message carried n, the refused attempt took n + 1 and this one carries n + 2.
  EXPECT_EQ(be32_at(second, 12), be32_at(first, 12) + 2);
}

// The parent transmits before the fork so that a process id remembered by the sender would already
// be in place. A child that inherited and reused it would put the parent's id into the header.
TEST_F(Ipc, ChildOfForkSendsItsOwnProcessId) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  ASSERT_TRUE(rx.ok());
  std::vector<unsigned char> msg = message_bytes(56, 0);
  std::vector<unsigned char> got;
  ASSERT_EQ(cl_ipc_xmit(rx.name(), msg.data(), 56), STATUS_SUCCESS);  // the parent's id, once known
  ASSERT_TRUE(rx.receive(got));
  EXPECT_EQ(be32_at(got, 32), static_cast<uint32_t>(getpid()));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves with _exit so that it does not run the rest of the test program or flush
  // output buffers copied from the parent. Its exit code carries the result of the transmission
  // back.
  if (child == 0) _exit(cl_ipc_xmit(rx.name(), msg.data(), 56) == STATUS_SUCCESS ? 0 : 1);
  ASSERT_TRUE(rx.receive(got));
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(be32_at(got, 32), static_cast<uint32_t>(child));
}

// The counts lie just outside the valid range: 55 is one byte short of a header, and the other is
// one more than the largest message. The port 99999 does not fit into 16 bits. The array is longer
// than the largest count passed, so even a sender that failed to refuse would stay inside it.
TEST_F(Ipc, XmitRefusesWhatCannotBeAMessage) {
  unsigned char m[MAX_MESSAGE_SIZE + 8] = {};
  EXPECT_EQ(cl_ipc_xmit("1", m, 55), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_xmit("1", m, MAX_MESSAGE_SIZE + 1), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_xmit("1", nullptr, 56), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_xmit("99999", m, 56), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_xmit(nullptr, m, 56), STATUS_PROCESS_FAILURE);
}

// A host name that resolves to an address of this host is used as it is;
// one that does not resolve, or only to another machine, is refused with the
// real reason (the resolver's own text, never a leftover errno), and the
// sender falls back to the loopback address.
TEST_F(Ipc, HostNameIsUsedOnlyWhereItNamesThisHost) {
  // Performs an IPv4 stream lookup and returns the resolver's error text. The expected reason is
  // built from it because the wording differs between systems.
  auto resolver_text = [](const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int code = getaddrinfo(name, nullptr, &hints, &list);
    if (list != nullptr) freeaddrinfo(list);
    return std::string(code == 0 ? "" : gai_strerror(code));
  };
  struct {
    const char* name;
    const char* address;  // null: refused
    std::string reason;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", ""},
      {"127.0.1.1", "127.0.1.1", ""},
      {"localhost", "127.0.0.1", ""},
      {"192.0.2.10", nullptr, "host name \"192.0.2.10\" resolves to 192.0.2.10, no address of this host"},
      {"", nullptr, "host name \"\" does not resolve: " + resolver_text("")},
  };
  for (const auto& c : cases) {
    in_addr got{};
    got.s_addr = htonl(0x01020304);
    // The old text must be replaced in every case, by an empty string when the name is accepted.
    char reason[CL_HOST_REASON_SIZE] = "stale";
    bool own = cl_ipc_host_address(c.name, &got, reason, sizeof reason);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &got, text, sizeof text);
    EXPECT_EQ(own, c.address != nullptr) << c.name;
    EXPECT_EQ(std::string(text), c.address != nullptr ? c.address : "1.2.3.4") << c.name;
    EXPECT_EQ(std::string(reason), c.reason) << c.name;
  }
  // A reason longer than the buffer is cut, never overrun.
  char small[8];
  // The address argument is null here, which gives its own short reason. "no host" has seven
  // characters and just fills the buffer of eight with its NUL.
  EXPECT_FALSE(cl_ipc_host_address("192.0.2.10", nullptr, small, sizeof small));
  EXPECT_EQ(std::string(small), "no host");
  in_addr a{};
  EXPECT_FALSE(cl_ipc_host_address("192.0.2.10", &a, small, sizeof small));
  // The full reason begins with "host name", of which seven characters and the terminating NUL
  // fit.
  EXPECT_EQ(std::string(small), "host na");
  // A null reason buffer of size 0 is allowed and must simply not be written.
  EXPECT_FALSE(cl_ipc_host_address(nullptr, &a, nullptr, 0));
}

// Whatever this machine's host name resolves to, messages arrive; a name
// that does not name this host is logged once, at the first transmission,
// with its reason. (scripts/host-matrix runs this with the host name at
// each kind of address and not resolving at all.)
TEST(IpcHost, MessagesArriveAndAFallbackIsLoggedOnce) {
  // This test stays off the Ipc fixture on purpose of order: SetUp there looks the host up before
  // the hook is registered, and the line expected here would already have been logged.
  char host[256] = {};
  // One byte is held back because gethostname need not terminate a name that it cuts; the zeroed
  // last byte then ends the string.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  in_addr own_address{};
  char reason[CL_HOST_REASON_SIZE] = {};
  const bool own = cl_ipc_host_address(host, &own_address, reason, sizeof reason);

  hook_texts().clear();
  ml_output_register(collect_hook);
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  ASSERT_TRUE(rx.ok());
  // Two transmissions are needed to show that the fallback is logged once and not with each
  // message.
  for (int i = 0; i < 2; ++i) {
    std::vector<unsigned char> msg = message_bytes(60, 0);
    ASSERT_EQ(cl_ipc_xmit(rx.name(), msg.data(), 60), STATUS_SUCCESS) << i;
    std::vector<unsigned char> got;
    ASSERT_TRUE(rx.receive(got)) << i;
    EXPECT_EQ(got.size(), 60u);
  }
  ml_output_register(nullptr);
  EXPECT_EQ(hook_texts(),
            own ? std::string() : "cl_ipc_xmit: " + std::string(reason) + "; messages go to 127.0.0.1 instead\n")
      << host;
}

// ---- waits ----

void on_alarm(int) {}

// The result is an index into the list, not a descriptor, and -1 stands for a timeout as well as a
// failure. With both pipes ready the lower index wins, whichever was written first.
TEST_F(Ipc, SelectFindsFirstReadyDescriptorAndTimesOut) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  int fds[2] = {a[0], b[0]};
  EXPECT_EQ(cl_select_input(2, fds, 0), -1);
  ASSERT_EQ(write(b[1], "x", 1), 1);
  EXPECT_EQ(cl_select_input(2, fds, 0), 1);
  ASSERT_EQ(write(a[1], "x", 1), 1);
  EXPECT_EQ(cl_select_input(2, fds, -1), 0);  // no limit, but input is there
  // Descriptor counts outside the range are refused without a log line, unlike the closed
  // descriptor below, which is logged with its errno.
  EXPECT_EQ(cl_select_input(-1, fds, 0), -1);
  EXPECT_EQ(cl_select_input(CL_MAX_FDS + 1, fds, 0), -1);
  EXPECT_EQ(hook_texts(), "");
  close(b[0]);
  // The first pipe still holds its unread byte, yet the wait fails: a bad descriptor anywhere in
  // the list outweighs a ready one.
  EXPECT_EQ(cl_select_input(2, fds, 0), -1);  // a closed descriptor fails the wait
  EXPECT_EQ(hook_texts(), "cl_select_input: select() failed, errno=" + std::to_string(EBADF) + "\n");
}

TEST_F(Ipc, SelectWorksForDescriptorsBeyondTheSelectLimit) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  // An fd_set has no bit for descriptors from FD_SETSIZE up, so a wait built on one could not
  // watch this number.
  const int high = FD_SETSIZE + 500;
  if (lim.rlim_cur <= static_cast<rlim_t>(high)) {
    // The limit is one above the highest usable number, hence high + 1. The soft limit can go no
    // further than the hard one; where that is too low, dup2 fails below and the test is skipped.
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, high + 1);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  if (dup2(p[0], high) != high) GTEST_SKIP() << "descriptor limit below " << high;
  int fds[1] = {high};
  EXPECT_EQ(cl_select_input(1, fds, 0), -1);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  EXPECT_EQ(cl_select_input(1, fds, 1), 0);
  close(high);
}

TEST_F(Ipc, SignalEndsWaitWithoutMessage) {
  struct sigaction sa {};
  sa.sa_handler = on_alarm;  // no SA_RESTART: the wait is interrupted
  sigaction(SIGALRM, &sa, nullptr);
  itimerval t{};
  t.it_value.tv_usec = 100 * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Only the read end is watched, and nothing is ever written, so the signal after 100 ms is what
  // ends the wait. An interrupted wait gives -1 like a timeout and is not logged as an error.
  EXPECT_EQ(cl_select_input(1, p, 10), -1);
  EXPECT_EQ(hook_texts(), "");
}

TEST_F(Ipc, CheckInputWatchesOwnSocket) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  EXPECT_EQ(cl_chk_input(0), 0);
  int fd = connect_loopback(my_sock_name);
  ASSERT_GE(fd, 0);
  // The connection alone counts as input, although the peer has sent nothing yet.
  EXPECT_EQ(cl_chk_input(1), 1);
  close(fd);
}

// ---- reading one message ----

struct ReadCase {
  const char* what;
  size_t sent;    // bytes the peer writes before it closes
  uint32_t said;  // byte_count in the header
  size_t piece;   // bytes per write
  STATUS expected;
  const char* log;  // message-log text expected
};

// Joins the fixture's log hook and settings to the table of peer behaviours below.
class IpcRead : public Ipc, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IpcRead, PeerBehaviour) {
  const ReadCase& c = GetParam();
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  std::vector<unsigned char> msg = message_bytes(c.sent, c.said);
  // The peer needs its own thread because cl_ipc_read blocks this one, and the pieces with pauses
  // between them must arrive while the read is under way.
  std::thread peer(write_in_pieces, my_sock_name, msg, c.piece);
  // The 16 spare bytes are filled with a marker. If the first of them changes, the read has stored
  // more than MAX_MESSAGE_SIZE bytes.
  unsigned char buffer[MAX_MESSAGE_SIZE + 16];
  memset(buffer, 0xee, sizeof buffer);
  int count = -1;
  STATUS status = cl_ipc_read(buffer, &count);
  peer.join();
  EXPECT_EQ(status, c.expected) << c.what;
  EXPECT_EQ(hook_texts(), c.log) << c.what;
  EXPECT_EQ(buffer[MAX_MESSAGE_SIZE], 0xee) << "written past the buffer";
  if (c.expected == STATUS_SUCCESS) {
    // The header decides the length, not the amount sent: with 300 bytes sent and a count of 200,
    // the caller gets 200.
    EXPECT_EQ(count, static_cast<int>(c.said));
    EXPECT_EQ(memcmp(buffer, msg.data(), c.said), 0);
  } else {
    // A failed read leaves the caller's count as it was.
    EXPECT_EQ(count, -1);
  }
}

// Counts from 56 to 4096 are valid, so 55 and 4097 test both edges; 0xffffffff would be -1 if it
// were taken as a signed int. A peer that closes early gives STATUS_TERMINATED in silence, whereas
// a bad count is a logged failure. The cases are named by index because gtest allows only letters,
// digits and underscores in parameter names, and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Peers, IpcRead,
    ::testing::Values(
        ReadCase{"header only", 56, 56, 56, STATUS_SUCCESS, ""},
        ReadCase{"whole message in one piece", 300, 300, 300, STATUS_SUCCESS, ""},
        ReadCase{"small pieces", 300, 300, 7, STATUS_SUCCESS, ""},
        ReadCase{"largest message", 4096, 4096, 1000, STATUS_SUCCESS, ""},
        ReadCase{"more bytes than the count", 300, 200, 300, STATUS_SUCCESS, ""},
        ReadCase{"more bytes than the largest message", 5000, 100, 5000, STATUS_SUCCESS, ""},
        ReadCase{"closes after 30 header bytes", 30, 56, 10, STATUS_TERMINATED, ""},
        ReadCase{"closes at once", 0, 0, 1, STATUS_TERMINATED, ""},
        ReadCase{"count larger than sent", 100, 200, 50, STATUS_TERMINATED, ""},
        ReadCase{"count 0", 56, 0, 56, STATUS_IPC_FAILURE, "cl_ipc_read: invalid byte_count detected\n"},
        ReadCase{"count 55", 56, 55, 56, STATUS_IPC_FAILURE, "cl_ipc_read: invalid byte_count detected\n"},
        ReadCase{"count 4097", 4097, 4097, 4097, STATUS_IPC_FAILURE, "cl_ipc_read: invalid byte_count detected\n"},
        ReadCase{"count 0xffffffff", 56, 0xffffffffu, 56, STATUS_IPC_FAILURE,
                 "cl_ipc_read: invalid byte_count detected\n"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return "case" + std::to_string(param.index); });

// The peer's end of the connection, looked at from the log hook.
int g_peer_fd = -1;
std::string g_peer_state;
// Runs inside the library's logging call, so it sees the connection as it is at that moment. A
// read of 0 bytes means that the other end has closed; no event, data or an error all count as
// "open". The text is passed on to collect_hook so that the usual comparison still works.
void note_peer_state(const char* text) {
  collect_hook(text);
  pollfd p{g_peer_fd, POLLIN, 0};
  char c;
  g_peer_state = poll(&p, 1, 0) == 1 && recv(g_peer_fd, &c, 1, MSG_DONTWAIT) == 0 ? "closed" : "open";
}

TEST_F(Ipc, BadByteCountClosesTheConnectionBeforeItIsLogged) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  g_peer_fd = connect_loopback(my_sock_name);
  ASSERT_GE(g_peer_fd, 0);
  // Exactly one header is sent. With no unread bytes left at the reader, its close reaches the
  // peer as a normal end of stream and not as a reset, which the hook would report as "open".
  std::vector<unsigned char> header = message_bytes(56, 4097);
  ASSERT_EQ(send(g_peer_fd, header.data(), header.size(), MSG_NOSIGNAL), 56);
  ml_output_register(note_peer_state);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = 0;
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_IPC_FAILURE);
  EXPECT_EQ(hook_texts(), "cl_ipc_read: invalid byte_count detected\n");
  EXPECT_EQ(g_peer_state, "closed");
  close(g_peer_fd);
}

// Covers both places where a read can block: waiting for a connection, and waiting for the rest of
// a message. Neither cancellation may be logged.
TEST_F(Ipc, ReadIsCancelledBySignal) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  struct sigaction sa {};
  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, nullptr);
  itimerval t{};
  t.it_value.tv_usec = 100 * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = 0;
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_CANCELLED);  // waiting for a peer

  // A peer that sent part of the header and then stalls.
  int stalled = connect_loopback(my_sock_name);
  ASSERT_GE(stalled, 0);
  // These four bytes are a valid count of 64, so the read is held up by the missing rest of the
  // 56-byte header and not by a bad length.
  ASSERT_EQ(send(stalled, "\0\0\0\x40", 4, MSG_NOSIGNAL), 4);
  // The timer has no interval and fires once, so it has to be armed again for the second read.
  setitimer(ITIMER_REAL, &t, nullptr);
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_CANCELLED);
  EXPECT_EQ(hook_texts(), "");
  // The reader closed the connection.
  pollfd p{stalled, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char c;
  // Either an end of stream or a reset proves the close, so 0 and -1 are both accepted.
  EXPECT_LE(read(stalled, &c, 1), 0);
  close(stalled);
}

TEST_F(Ipc, ReadRefusesNullArguments) {
  int count = 0;
  unsigned char buffer[MAX_MESSAGE_SIZE];
  EXPECT_EQ(cl_ipc_read(nullptr, &count), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_read(buffer, nullptr), STATUS_PROCESS_FAILURE);
}

TEST_F(Ipc, OnlyPeersOfThisHostAreLocal) {
  auto addr = [](const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
  };
  struct {
    const char* address;
    bool local;
  } cases[] = {{"127.0.0.1", true},     {"127.5.6.7", true}, {"192.0.2.10", false},
               {"198.51.100.1", false}, {"8.8.8.8", false},  {"0.0.0.0", false}};
  for (const auto& c : cases) {
    sockaddr_in a = addr(c.address);
    EXPECT_EQ(cl_ipc_local_peer(&a), c.local) << c.address;
  }
  // Every address of the host's own interfaces counts as local.
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in a{};
    memcpy(&a, i->ifa_addr, sizeof a);
    EXPECT_TRUE(cl_ipc_local_peer(&a)) << i->ifa_name;
  }
  freeifaddrs(list);
  sockaddr_in v6{};
  // The family is checked before the address: an entry that is not IPv4 is refused.
  v6.sin_family = AF_INET6;
  EXPECT_FALSE(cl_ipc_local_peer(&v6));
  EXPECT_FALSE(cl_ipc_local_peer(nullptr));
}

// The count is tested first, so the first call returns false without looking at the address, and
// later calls use the real check. The counter is static and not reset, so this works for one test
// per process.
bool refuse_first_peer(const sockaddr_in* peer) {
  static int seen = 0;
  return ++seen > 1 && cl_ipc_local_peer(peer);
}

// Ends a read that would otherwise wait for good: the read then reports
// STATUS_CANCELLED instead of what the test expects.
class SafetyAlarm {
 public:
  explicit SafetyAlarm(int seconds) {
    // No SA_RESTART is set, so a blocked call returns with EINTR when the alarm fires instead of
    // starting over.
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
    alarm(static_cast<unsigned>(seconds));
  }
  // Cancels an alarm still pending, which could otherwise interrupt a later wait outside the
  // guarded scope.
  ~SafetyAlarm() { alarm(0); }
};

TEST_F(Ipc, ConnectionFromForeignPeerIsClosedUnreadAndSkipped) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  cl_ipc_peer_check = refuse_first_peer;  // the first connection counts as foreign
  std::vector<unsigned char> forged = message_bytes(100, 100), real = message_bytes(60, 60);
  forged[99] = 'F';
  // The order of the connections matters: the first one accepted is the one the check refuses.
  // Both messages are sent in full beforehand, so a single thread is enough.
  int intruder = connect_loopback(my_sock_name);
  ASSERT_GE(intruder, 0);
  ASSERT_EQ(send(intruder, forged.data(), forged.size(), MSG_NOSIGNAL), 100);
  int peer = connect_loopback(my_sock_name);  // waits behind the intruder
  ASSERT_GE(peer, 0);
  ASSERT_EQ(send(peer, real.data(), real.size(), MSG_NOSIGNAL), 60);
  close(peer);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = 0;
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_SUCCESS);
  // The forged message has 100 bytes and the real one 60, so the count already tells which of them
  // was read.
  EXPECT_EQ(count, 60);
  EXPECT_EQ(memcmp(buffer, real.data(), 60), 0);
  EXPECT_EQ(hook_texts(), "cl_ipc_read: connection from 127.0.0.1 closed unread, not a peer on this host\n");
  // The intruder's connection was closed by the reader.
  pollfd p{intruder, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char c;
  EXPECT_LE(read(intruder, &c, 1), 0);
  close(intruder);
  // The check is a global pointer, so the real one is put back for whatever runs next in this
  // process.
  cl_ipc_peer_check = cl_ipc_local_peer;
}

bool refuse_every_peer(const sockaddr_in*) { return false; }

// Here no second connection is waiting when the first is refused. The read then has to return a
// failure, since going on to accept would block the caller until somebody else connects.
TEST_F(Ipc, ForeignPeerAloneEndsTheReadInsteadOfWaitingForTheNext) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  cl_ipc_peer_check = refuse_every_peer;
  int intruder = connect_loopback(my_sock_name);
  ASSERT_GE(intruder, 0);
  SafetyAlarm guard(5);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = -1;
  STATUS status = cl_ipc_read(buffer, &count);
  cl_ipc_peer_check = cl_ipc_local_peer;
  EXPECT_EQ(status, STATUS_IPC_FAILURE);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(hook_texts(), "cl_ipc_read: connection from 127.0.0.1 closed unread, not a peer on this host\n");
  close(intruder);
  // A local peer that connects later is read by the next call.
  std::vector<unsigned char> real = message_bytes(56, 56);
  std::thread peer(write_in_pieces, my_sock_name, real, 56);
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_SUCCESS);
  peer.join();
  EXPECT_EQ(count, 56);
}

TEST_F(Ipc, StalledPeerIsDroppedAfterTheReadWait) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  cl_read_wait = 1;
  // One peer stops inside the header, one inside the body.
  for (size_t sent : {size_t{10}, size_t{80}}) {
    hook_texts().clear();
    int stalled = connect_loopback(my_sock_name);
    ASSERT_GE(stalled, 0);
    std::vector<unsigned char> part = message_bytes(sent, 200);
    ASSERT_EQ(send(stalled, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent));
    unsigned char buffer[MAX_MESSAGE_SIZE];
    int count = -1;
    STATUS status;
    {
      // The guard allows ten times the expected wait, and its inner scope ends it right after the
      // read. If the timeout did not work, the status would be STATUS_CANCELLED.
      SafetyAlarm guard(10);
      status = cl_ipc_read(buffer, &count);
    }
    EXPECT_EQ(status, STATUS_IPC_FAILURE) << sent;
    EXPECT_EQ(count, -1);
    EXPECT_EQ(hook_texts(), "cl_ipc_read: read() timed out after 1 s, connection closed\n");
    // The reader closed the connection.
    pollfd p{stalled, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char c;
    EXPECT_LE(read(stalled, &c, 1), 0);
    close(stalled);
  }
}

// The read wait in force when a connection is read bounds it, also for a
// connection that was already waiting when the wait was lowered, and for
// one that connects later and sends nothing at all.
TEST_F(Ipc, SilentPeerIsDroppedAfterTheReadWaitInForce) {
  // The long wait is in force while the socket is created and the first peer connects. If it were
  // fixed at either moment, the 10 s guard would fire before the 30 s were over and the status
  // would differ.
  cl_read_wait = 30;
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  int before = connect_loopback(my_sock_name);
  ASSERT_GE(before, 0);
  cl_read_wait = 1;
  for (const char* which : {"waiting before the change", "connected after it"}) {
    hook_texts().clear();
    int silent = before;
    // The first pass uses the connection opened before the change; it is then marked as used, so
    // the second pass opens a new one.
    if (silent < 0) silent = connect_loopback(my_sock_name);
    before = -1;
    ASSERT_GE(silent, 0);
    unsigned char buffer[MAX_MESSAGE_SIZE];
    int count = -1;
    STATUS status;
    {
      SafetyAlarm guard(10);
      status = cl_ipc_read(buffer, &count);
    }
    EXPECT_EQ(status, STATUS_IPC_FAILURE) << which;
    EXPECT_EQ(hook_texts(), "cl_ipc_read: read() timed out after 1 s, connection closed\n") << which;
    close(silent);
  }
  cl_read_wait = CL_READ_WAIT;
}

// ---- sending with retries and the write queue ----

TEST_F(Ipc, SendBeforeOwnSocketFails) {
  unsigned char m[IPC_HEADER_SIZE] = {};
  // Cleared first so that EBADF can only come from the call that follows.
  errno = 0;
  EXPECT_EQ(cl_ipc_send("1", m, sizeof m, 1), STATUS_IPC_FAILURE);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(cl_ipc_write("1", m, sizeof m), STATUS_IPC_FAILURE);
}

TEST_F(Ipc, BadCountsAndNamesAreRefusedBeforeAnyAttempt) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  // Taking a number before and after the refused calls shows whether any of them reached a
  // transmission: if this probe carries 7, the next must carry 8.
  uint32_t before = probe_sequence(rx);
  unsigned char m[MAX_MESSAGE_SIZE + 1] = {};
  struct {
    const char* name;
    int count;
    STATUS expected;
  } cases[] = {{rx.name(), 0, STATUS_COUNT_TOO_SMALL},        {rx.name(), 55, STATUS_COUNT_TOO_SMALL},
               {rx.name(), 4097, STATUS_COUNT_TOO_LARGE},     {rx.name(), -1, STATUS_COUNT_TOO_SMALL},
               {"123456789012345", 56, STATUS_INVALID_VALUE}, {"", 56, STATUS_INVALID_VALUE}};
  for (const auto& c : cases) {
    EXPECT_EQ(cl_ipc_write(c.name, m, c.count), c.expected) << c.count;
    EXPECT_EQ(cl_ipc_send(c.name, m, c.count, 5), c.expected) << c.count;
  }
  EXPECT_EQ(probe_sequence(rx), before + 1);  // no attempt was made
  EXPECT_FALSE(rx.pending());
  EXPECT_EQ(hook_texts(), "");
}

TEST_F(Ipc, WriteRefusesNullArgumentsWithAssertionMessage) {
  unsigned char m[IPC_HEADER_SIZE] = {};
  EXPECT_EQ(cl_ipc_write(nullptr, m, 56), STATUS_PROCESS_FAILURE);
  EXPECT_EQ(cl_ipc_write("1", nullptr, 56), STATUS_PROCESS_FAILURE);
  const std::string& log = hook_texts();
  // The condition's text must be exact, but the path and the line number are left open so that
  // moving code in the library does not break the test.
  EXPECT_EQ(log.rfind("cl_ipc_write: Assertion (sock_name) && (buffer) failed, file ", 0), 0u);
  EXPECT_NE(log.find(".cpp, line "), std::string::npos);
}

TEST_F(Ipc, WriteDeliversToListener) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::vector<unsigned char> msg = message_bytes(500, 0);
  ASSERT_EQ(cl_ipc_write(rx.name(), msg.data(), 500), STATUS_SUCCESS);
  std::vector<unsigned char> got;
  ASSERT_TRUE(rx.receive(got));
  ASSERT_EQ(got.size(), 500u);
  EXPECT_EQ(be32_at(got, 0), 500u);
  // Only the 444 bytes after the 56-byte header are compared, because the sender fills in header
  // fields itself.
  EXPECT_EQ(memcmp(got.data() + 56, msg.data() + 56, 444), 0);
  EXPECT_EQ(queued(), 0);
}

TEST_F(Ipc, AbsentReceiverCostsAllAttemptsAndNothingIsQueued) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::string nobody = unused_port();
  uint32_t before = probe_sequence(rx);
  unsigned char m[IPC_HEADER_SIZE] = {};
  errno = 0;
  EXPECT_EQ(cl_ipc_send(nobody.c_str(), m, sizeof m, 5), STATUS_IPC_FAILURE);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(queued(), 0);
  // If the first probe carried 7, the five attempts take 8 to 12 and this probe carries 13. The
  // message is given up after its last attempt and is not queued.
  EXPECT_EQ(probe_sequence(rx), before + 1 + 5);
}

TEST_F(Ipc, InputDuringWaitQueuesMessageWithRemainingAttempts) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  // The fixture's zero would leave no pause for input to fall into. The test counts on this pause
  // lasting longer than the 300 ms after which the client connects.
  cl_retry_wait = CL_RETRY_WAIT;
  std::string nobody = unused_port();
  std::string own = my_sock_name;
  // Input arrives while the sender waits after its first attempt.
  int client = -1;
  std::thread arrives([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client = connect_loopback(own.c_str());
  });
  std::vector<unsigned char> msg = message_bytes(80, 0);
  STATUS status = cl_ipc_send(nobody.c_str(), msg.data(), 80, 5);
  arrives.join();
  // Queueing counts as success for the caller, although nothing has been delivered yet.
  EXPECT_EQ(status, STATUS_SUCCESS);
  ASSERT_EQ(queued(), 1);
  WRITE_Q_ENTRY* e = first_queued();
  // The length is bounded because a name that fills the whole field need not be followed by a NUL.
  EXPECT_EQ(std::string(e->sock_name, strnlen(e->sock_name, SOCKNAME_SIZE)), nobody);
  EXPECT_EQ(e->byte_count, 80);
  // One of the five attempts was spent before the input arrived, so four are left.
  EXPECT_EQ(e->remaining, 4);
  EXPECT_EQ(memcmp(e->message + 56, msg.data() + 56, 24), 0);
  close(client);
}

TEST_F(Ipc, QueuedMessagesLeaveOldestFirst) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::vector<unsigned char> older = message_bytes(60, 0), newer = message_bytes(70, 0);
  older[59] = 'O';
  newer[69] = 'N';
  ASSERT_EQ(write_q_add(rx.name(), older.data(), 60, 3), 0);
  // The send first empties the queue and then transmits its own message. The listener's backlog
  // holds both connections until they are accepted below, in the order in which they were made.
  EXPECT_EQ(cl_ipc_send(rx.name(), newer.data(), 70, 3), STATUS_SUCCESS);
  std::vector<unsigned char> a, b;
  ASSERT_TRUE(rx.receive(a));
  ASSERT_TRUE(rx.receive(b));
  ASSERT_EQ(a.size(), 60u);
  ASSERT_EQ(b.size(), 70u);
  EXPECT_EQ(a[59], 'O');
  EXPECT_EQ(b[69], 'N');
  EXPECT_EQ(queued(), 0);
}

// The caller only reads here; that the queued message still reaches rx shows that cl_ipc_read also
// works off the queue.
TEST_F(Ipc, ReadingAMessageDeliversTheQueue) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::vector<unsigned char> pending = message_bytes(60, 0);
  ASSERT_EQ(write_q_add(rx.name(), pending.data(), 60, 3), 0);
  std::thread peer(write_in_pieces, my_sock_name, message_bytes(56, 56), 56);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = 0;
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_SUCCESS);
  peer.join();
  std::vector<unsigned char> got;
  ASSERT_TRUE(rx.receive(got));
  EXPECT_EQ(got.size(), 60u);
  EXPECT_EQ(queued(), 0);
}

TEST_F(Ipc, QueuedMessageToAbsentReceiverIsDroppedAfterItsAttempts) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::string nobody = unused_port();
  // Every failure both counts and lowers the stored attempts.
  struct {
    // Because the tries made go up while the stored number goes down, the two meet about halfway:
    // n stored gives n / 2 + 1 attempts. With 4 stored, the pairs of made and left are 1 and 3, 2
    // and 2, 3 and 1, and the third failure drops the message.
    int stored;
    uint32_t attempts;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {15, 8}};
  unsigned char m[IPC_HEADER_SIZE] = {};
  for (const auto& c : cases) {
    uint32_t before = probe_sequence(rx);
    ASSERT_EQ(write_q_add(nobody.c_str(), m, sizeof m, c.stored), 0);
    // A null message with count 0 only works off the queue. It reports success even though the
    // member is dropped undelivered.
    EXPECT_EQ(cl_ipc_send(nullptr, nullptr, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(queued(), 0) << c.stored;
    EXPECT_EQ(probe_sequence(rx), before + 1 + c.attempts) << c.stored;
  }
}

TEST_F(Ipc, QueuedMessageHoldsBackThoseBehindItUntilDropped) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  Listener rx;
  std::string nobody = unused_port();
  unsigned char m[IPC_HEADER_SIZE] = {};
  ASSERT_EQ(write_q_add(nobody.c_str(), m, sizeof m, 2), 0);
  std::vector<unsigned char> msg = message_bytes(64, 0);
  // The absent receiver's message stands first and must use up its attempts before this one is
  // sent, so success here also means that the queue was cleared.
  EXPECT_EQ(cl_ipc_send(rx.name(), msg.data(), 64, 2), STATUS_SUCCESS);
  std::vector<unsigned char> got;
  ASSERT_TRUE(rx.receive(got));
  EXPECT_EQ(got.size(), 64u);
  EXPECT_EQ(queued(), 0);
}

TEST_F(Ipc, InputDuringQueueDeliveryKeepsMemberFirst) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  std::string nobody = unused_port();
  unsigned char m[IPC_HEADER_SIZE] = {};
  ASSERT_EQ(write_q_add(nobody.c_str(), m, sizeof m, 6), 0);
  int client = connect_loopback(my_sock_name);  // input is waiting
  ASSERT_GE(client, 0);
  EXPECT_EQ(cl_ipc_send(nullptr, nullptr, 0, 0), STATUS_SUCCESS);
  ASSERT_EQ(queued(), 1);
  // Waiting input stops the delivery without costing the message an attempt, so all 6 remain.
  EXPECT_EQ(first_queued()->remaining, 6);
  close(client);
}

TEST_F(Ipc, MessageThatCannotBeQueuedIsReportedAsFailure) {
  ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  std::string nobody = unused_port();
  int client = connect_loopback(my_sock_name);  // input waits: the message would be queued
  ASSERT_GE(client, 0);
  unsigned char m[IPC_HEADER_SIZE] = {};

  // The queue takes no member: a direct send that must queue fails.
  QM_QID real = cl_write_q;
  // With no valid queue the message can be neither sent nor stored, so the caller must be told.
  // The real id is put back because the queue is still needed below.
  cl_write_q = 0;
  EXPECT_EQ(cl_ipc_send(nobody.c_str(), m, sizeof m, 5), STATUS_IPC_FAILURE);
  cl_write_q = real;

  // A queue that is full: the new message is not appended behind the older one.
  ASSERT_EQ(cl_qm_qdelete(cl_write_q), 1);
  ASSERT_EQ(cl_qm_init(1, ""), 1);
  cl_write_q = cl_qm_qcreate(1, "limited");
  ASSERT_NE(cl_write_q, 0);
  // This fills the only place in the queue, so the send that follows has nowhere to put its
  // message.
  ASSERT_EQ(write_q_add(nobody.c_str(), m, sizeof m, 5), 0);
  EXPECT_EQ(cl_ipc_send(nobody.c_str(), m, sizeof m, 5), STATUS_IPC_FAILURE);
  // The older message must still be there and the refused one must not have been added.
  EXPECT_EQ(queued(), 1);
  close(client);
}

}  // namespace
