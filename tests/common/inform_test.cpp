// Inform messages to the gateway. These tests bind the SSI's socket "50004".
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "capture.h"
#include "cl_el.h"
#include "cl_ipc.h"
#include "identifier.h"
#include "ipc_peer.h"
#include "ml_log.h"

namespace {

// Lets a test play the gateway: it listens on socket 50004, triggers an inform message and
// compares the bytes received. Log output is collected on the side, because several failures are
// expected both in the log and as a message.
class Inform : public ::testing::Test {
 protected:
  void SetUp() override {
    cl_ipc_host_lookup();  // a host name that does not resolve is logged now, not in the test
    hook_texts().clear();
    ml_output_register(collect_hook);
    cl_retry_wait = 0;
    // Gives the test a receiving socket of its own, which the tests for failed accepts and reads
    // reach through sd_in and my_sock_name.
    ASSERT_EQ(cl_ipc_create("0"), STATUS_SUCCESS);
  }
  void TearDown() override { ml_output_register(nullptr); }

  // Checks the fixed parts of an inform message and returns its 36-byte
  // identifier area followed by the 2-byte error number.
  static void check_layout(const std::vector<unsigned char>& m, STATUS status, TYPE type) {
    // A wrong size ends this function but not the calling test. It also keeps the byte reads below
    // inside the vector.
    ASSERT_EQ(m.size(), static_cast<size_t>(CL_INFORM_SIZE));
    EXPECT_EQ(be32_at(m, 0), static_cast<uint32_t>(CL_INFORM_SIZE));
    for (size_t i = 36; i < 56; ++i) EXPECT_EQ(m[i], 0) << i;
    // Compared with the global as it is now, so a test must not change request_id between sending
    // and checking.
    EXPECT_EQ(be16_at(m, 56), request_id);
    EXPECT_EQ(be32_at(m, 60), static_cast<uint32_t>(COMMAND_UNSOLICITED_EVENT));
    for (size_t i = 64; i < 224; ++i) EXPECT_EQ(m[i], 0) << i;
    EXPECT_EQ(be32_at(m, 224), static_cast<uint32_t>(status));
    EXPECT_EQ(be32_at(m, 228), static_cast<uint32_t>(type));
    // These two statuses carry a full 36-byte identifier, which reaches up to byte 267. For the
    // others, the two bytes behind the error number stay zero.
    if (status != STATUS_DEGRADED_MODE && status != STATUS_LIBRARY_FAILURE) {
      EXPECT_EQ(m[266], 0);
      EXPECT_EQ(m[267], 0);
    }
  }
};

TEST_F(Inform, DriveIdentifierTakesFourBytes) {
  // The listener must exist before anything is sent, or the connection is refused and the message
  // is lost.
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  request_id = 77;
  DRIVEID drive{{{1, 2}, 3}, 4};
  cl_inform(STATUS_DRIVE_IN_USE, TYPE_DRIVE, &drive, 0x12345);
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_DRIVE_IN_USE, TYPE_DRIVE);
  EXPECT_EQ(m[232], 1);
  EXPECT_EQ(m[233], 2);
  EXPECT_EQ(m[234], 3);
  EXPECT_EQ(m[235], 4);
  for (size_t i = 236; i < 264; ++i) EXPECT_EQ(m[i], 0) << i;
  EXPECT_EQ(be16_at(m, 264), 0x2345);  // low 16 bits of the error
}

TEST_F(Inform, IdentifierBytesByStatusAndType) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  unsigned char id[40];
  // The bytes run from 0xa0 to 0xc7. None is zero, so a zero in the message means that the byte
  // was not copied.
  for (int i = 0; i < 40; ++i) id[i] = static_cast<unsigned char>(0xa0 + i);
  struct {
    STATUS status;
    TYPE type;
    // How many identifier bytes are expected within the first 32; the bytes behind them must be
    // zero.
    size_t copied;
  } cases[] = {
      {STATUS_SUCCESS, TYPE_ACS, 1},
      {STATUS_SUCCESS, TYPE_LSM, 2},
      {STATUS_SUCCESS, TYPE_PORT, 2},
      {STATUS_SUCCESS, TYPE_CAP, 3},
      {STATUS_SUCCESS, TYPE_PANEL, 3},
      {STATUS_SUCCESS, TYPE_CELL, 5},
      {STATUS_SUCCESS, TYPE_SUBPANEL, 7},
      {STATUS_SUCCESS, TYPE_VOLUME, 7},
      {STATUS_SUCCESS, TYPE_IPC, 14},
      {STATUS_SUCCESS, TYPE_POOL, 4},
      {STATUS_SUCCESS, TYPE_KOSAN_REQUEST, 4},
      {STATUS_DEGRADED_MODE, TYPE_AUDIT, 32},  // 36 bytes, 32 and 33 taken by the error
      {STATUS_LIBRARY_FAILURE, TYPE_NONE, 32},
  };
  for (const auto& c : cases) {
    cl_inform(c.status, c.type, id, 0);
    std::vector<unsigned char> m;
    ASSERT_TRUE(ssi.receive_own(m)) << c.type;
    check_layout(m, c.status, c.type);
    // For TYPE_CELL, with 5 bytes, message bytes 232 to 236 hold 0xa0 to 0xa4 and 237 to 263 are
    // zero.
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(m[232 + i], i < c.copied ? id[i] : 0) << "type " << c.type << " byte " << i;
    if (c.copied == 32) {
      EXPECT_EQ(m[264], 0);  // the error number overwrote bytes 32 and 33
      EXPECT_EQ(m[265], 0);
      // The identifier goes on behind the error number: bytes 34 and 35, 0xc2 and 0xc3, are still
      // in place.
      EXPECT_EQ(m[266], id[34]);
      EXPECT_EQ(m[267], id[35]);
    }
  }
  // Disk full carries a string of at most 32 characters.
  std::string path(40, 'p');
  // Of the 40 characters the first 32 are sent, and the error number behind them stays 0.
  cl_inform(STATUS_DISK_FULL, TYPE_DISK_FULL, path.c_str(), 0);
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_DISK_FULL, TYPE_DISK_FULL);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[232]), 32), std::string(32, 'p'));
  EXPECT_EQ(be16_at(m, 264), 0);
}

TEST_F(Inform, UnexpectedTypeIsLoggedAndNotSent) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  unsigned char id[36] = {1};
  // The same type was sent with STATUS_DEGRADED_MODE in the test above. With this status its
  // identifier has no known length, so the message is dropped and only logged.
  cl_inform(STATUS_IPC_FAILURE, TYPE_AUDIT, id, 0);
  EXPECT_EQ(hook_texts(), "cl_inform: Unexpected type AUDIT detected");
  {
    std::vector<unsigned char> none;
    EXPECT_FALSE(ssi.receive_own(none, 100));
  }
  // Without identifier any type is sent.
  cl_inform(STATUS_IPC_FAILURE, TYPE_AUDIT, nullptr, 5);
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_IPC_FAILURE, TYPE_AUDIT);
  for (size_t i = 232; i < 264; ++i) EXPECT_EQ(m[i], 0);
  EXPECT_EQ(be16_at(m, 264), 5);
}

TEST_F(Inform, FailedWriteIsLoggedAndReportedToGateway) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  max_retries = 2;
  // Nobody listens on this port, so the connection is refused at once.
  std::string nobody = unused_port();
  unsigned char msg[IPC_HEADER_SIZE] = {};
  EXPECT_EQ(cl_ipc_write(nobody.c_str(), msg, sizeof msg), STATUS_IPC_FAILURE);
  // The comparison is exact: the failed write leaves one line in the log, however many tries it
  // made.
  EXPECT_EQ(hook_texts(), "cl_ipc_write: Sending message to socket " + nobody + " failed on \"Connection refused\"");
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_IPC_FAILURE, TYPE_IPC);
  // An IPC identifier takes 14 bytes, so a shorter socket name is followed by zeros: a name of 5
  // digits by 9 of them.
  std::string name(reinterpret_cast<const char*>(&m[232]), 14);
  EXPECT_EQ(name, nobody + std::string(14 - nobody.size(), '\0'));
  EXPECT_EQ(be16_at(m, 264), ECONNREFUSED);
}

TEST_F(Inform, FailedAcceptIsLoggedAndReported) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  // Accepting on a socket that does not listen fails.
  int listening = sd_in;
  // Swapped in for the real socket. It was never put into listening state, so accept() fails with
  // EINVAL.
  sd_in = socket(AF_INET, SOCK_STREAM, 0);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = 0;
  EXPECT_EQ(cl_ipc_read(buffer, &count), STATUS_IPC_FAILURE);
  close(sd_in);
  // The real listening socket is put back after the temporary one is closed; otherwise its
  // descriptor would be lost.
  sd_in = listening;
  EXPECT_EQ(hook_texts(), "cl_ipc_read: accept() failed, errno=" + std::to_string(EINVAL) + "\n");
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_IPC_FAILURE, TYPE_IPC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[232])), std::string(my_sock_name));
  EXPECT_EQ(be16_at(m, 264), EINVAL);
}

TEST_F(Inform, FailedReadIsLoggedAndReported) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  // A peer that sends part of a header and then resets the connection.
  int peer = connect_loopback(my_sock_name);
  ASSERT_GE(peer, 0);
  // These four bytes read as a length of 64, so the reader still expects more data when the
  // connection breaks.
  ASSERT_EQ(send(peer, "\0\0\0\x40", 4, MSG_NOSIGNAL), 4);
  // Lingering switched on with a time of zero makes close() reset the connection instead of ending
  // it in order. That turns the peer's end into a read error, ECONNRESET.
  linger reset{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(peer);
  unsigned char buffer[MAX_MESSAGE_SIZE];
  int count = -1;
  STATUS status = cl_ipc_read(buffer, &count);
  if (status == STATUS_TERMINATED) GTEST_SKIP() << "the reset arrived as an orderly close";
  EXPECT_EQ(status, STATUS_IPC_FAILURE);
  // A failed read leaves the caller's count untouched.
  EXPECT_EQ(count, -1);
  EXPECT_EQ(hook_texts(), "cl_ipc_read: read() failed, errno=" + std::to_string(ECONNRESET) + "\n");
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_IPC_FAILURE, TYPE_IPC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[232])), std::string(my_sock_name));
  EXPECT_EQ(be16_at(m, 264), ECONNRESET);
}

TEST_F(Inform, NetworkFailuresOfTheRpcLayerAreReported) {
  Listener ssi(50004);
  if (!ssi.ok()) GTEST_SKIP() << "socket 50004 is in use";
  // ml_log_csi hands back the status it was given, so a caller can log and return in one step. For
  // this status it also informs the gateway, with no identifier.
  EXPECT_EQ(ml_log_csi(STATUS_NI_TIMEDOUT, "clnt_call", "timed out", nullptr), STATUS_NI_TIMEDOUT);
  EXPECT_EQ(hook_texts(), "ONC RPC: clnt_call: status:STATUS_NI_TIMEDOUT; failed: timed out;\n");
  std::vector<unsigned char> m;
  ASSERT_TRUE(ssi.receive_own(m));
  check_layout(m, STATUS_NI_TIMEDOUT, TYPE_STORAGE_SERVER);
  for (size_t i = 232; i < 264; ++i) EXPECT_EQ(m[i], 0);
  // Another status is returned in the same way but sends no message, as the short wait below
  // confirms.
  EXPECT_EQ(ml_log_csi(STATUS_IPC_FAILURE, "clnt_call", nullptr, nullptr), STATUS_IPC_FAILURE);
  {
    std::vector<unsigned char> none;
    EXPECT_FALSE(ssi.receive_own(none, 100));
  }
}

TEST_F(Inform, AbsentGatewayIsLogged) {
  // A gateway running on this machine would accept the connection, and the refusal expected below
  // would not occur.
  if (int fd = connect_loopback(CL_SSI_SOCKET); fd >= 0) {
    close(fd);
    GTEST_SKIP() << "a gateway is listening";
  }
  cl_inform(STATUS_IPC_FAILURE, TYPE_IPC, nullptr, 0);
  // A single line shows that a failed inform message is not itself reported by another one, which
  // would fail and be logged in turn.
  EXPECT_EQ(hook_texts(), "cl_inform: Sending message to socket 50004 failed on \"Connection refused\"");
}

}  // namespace
