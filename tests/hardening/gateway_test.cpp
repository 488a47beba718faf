// The gateway going away in the middle of a sequence of requests: while it is
// down the library keeps trying each request (waiting between attempts), so a
// gateway that comes back within the attempts gets the request; a request the
// gateway took but never answered is seen by the application as a time-out
// and may be sent again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acsapi.h"
#include "acsipc.h"
#include "cl_ipc.h"
#include "harness.h"
#include "ml_log.h"

namespace {

using tolma_test::SimOptions;
using tolma_test::SimProcess;

std::vector<std::string> st_lines;
void st_capture(const char* text) { st_lines.emplace_back(text); }

// Sends a mount with `seq` and reads until its final response: the status of
// that final response, or STATUS_PENDING when nothing came in time.
STATUS st_mount_and_wait(SEQ_NO seq, int timeout = 5) {
  VOLID vol{};
  std::snprintf(vol.external_label, sizeof vol.external_label, "R%05u", static_cast<unsigned>(seq));
  DRIVEID drive{};
  STATUS sent = acs_mount(seq, 0, vol, drive, 0, 0);
  if (sent != STATUS_SUCCESS) return sent;
  for (int n = 0; n < 10; ++n) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
    STATUS status = acs_response(timeout, &got, &req, &type, buffer);
    if (type == RT_NONE) return status;
    if (got != seq) continue;  // a late answer to an earlier request
    if (type == RT_FINAL) return status;
  }
  return STATUS_PROCESS_FAILURE;
}

class GatewayFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tolma_test::program_built(tolma_test::ssisim_binary())) GTEST_SKIP() << "no ssisim program in this build";
    ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
    ml_output_register(st_capture);
    cl_retry_wait = 1;  // the waits between attempts, shortened for the test
  }
  void TearDown() override { ml_output_register(nullptr); }
};

TEST_F(GatewayFaults, RequestSentWhileTheGatewayIsDownReachesItWhenItIsBack) {
  auto first = std::make_unique<SimProcess>(hardening::gateway_options({"--profile", "default"}));
  ASSERT_TRUE(first->wait_ready()) << first->errors();
  int port = first->port();
  setenv("TOLMA_SSI_SOCKET", std::to_string(port).c_str(), 1);

  for (SEQ_NO s = 1; s <= 3; ++s) EXPECT_EQ(st_mount_and_wait(s), STATUS_SUCCESS) << "request " << s;

  EXPECT_EQ(first->stop(), 0);
  first.reset();
  // Back on the same socket 1.5 s later; the request below is refused until
  // then and sent at a later attempt.
  SimOptions back = hardening::gateway_options({"--profile", "default"}, port);
  back.start_delay_ms = 1500;
  SimProcess second(back);
  EXPECT_EQ(st_mount_and_wait(4, 10), STATUS_SUCCESS);
  ASSERT_TRUE(second.wait_ready()) << second.errors();
  EXPECT_EQ(second.port(), port);

  for (SEQ_NO s = 5; s <= 7; ++s) EXPECT_EQ(st_mount_and_wait(s), STATUS_SUCCESS) << "request " << s;
}

TEST_F(GatewayFaults, RequestTakenByAGatewayThatDiesIsATimeOutAndCanBeSentAgain) {
  auto first = std::make_unique<SimProcess>(hardening::gateway_options({"--profile", "default"}));
  ASSERT_TRUE(first->wait_ready()) << first->errors();
  int port = first->port();
  setenv("TOLMA_SSI_SOCKET", std::to_string(port).c_str(), 1);
  EXPECT_EQ(st_mount_and_wait(1), STATUS_SUCCESS);

  // Frozen, the gateway's socket still takes the connection; then it dies
  // with the request unread.
  ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
  EXPECT_EQ(st_mount_and_wait(2, 1), STATUS_PENDING);
  kill(first->pid(), SIGKILL);
  first.reset();

  SimProcess second(hardening::gateway_options({"--profile", "default"}, port));
  ASSERT_TRUE(second.wait_ready()) << second.errors();
  EXPECT_EQ(st_mount_and_wait(2), STATUS_SUCCESS);  // sent again, answered
  EXPECT_EQ(st_mount_and_wait(3), STATUS_SUCCESS);
}

// Peers that connect and never write take the gateway's descriptors until
// its read timeout drops them; the gateway neither stops nor spins, and a
// request queued behind them is answered.
TEST_F(GatewayFaults, SilentConnectionsBeyondItsDescriptorsDelayButDoNotStopTheGateway) {
  SimOptions options = hardening::gateway_options({"--profile", "default", "--read-timeout", "1"});
  options.fd_limit = 64;
  SimProcess gateway(options);
  ASSERT_TRUE(gateway.wait_ready()) << gateway.errors();
  setenv("TOLMA_SSI_SOCKET", gateway.socket().c_str(), 1);
  std::vector<int> silent;
  for (int i = 0; i < 100; ++i) {
    int fd = hardening::connect_loopback(gateway.port());
    if (fd >= 0) silent.push_back(fd);
  }
  EXPECT_EQ(silent.size(), 100u);
  EXPECT_EQ(st_mount_and_wait(1, 15), STATUS_SUCCESS) << gateway.errors();
  for (int fd : silent) close(fd);
  EXPECT_EQ(st_mount_and_wait(2), STATUS_SUCCESS);
  EXPECT_EQ(gateway.stop(), 0) << gateway.errors();
}

}  // namespace
