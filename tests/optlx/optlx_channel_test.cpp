// optlx as a program against responses it must not take at their word: it
// waits for its final response without a time limit, so a failure of the
// response channel must end the run with the failure answer, and a final
// response that does not come from the gateway must not become its answer.
// The bound of each run only tells a hang from an answer.
//
// The client library logs why it refused a message; an event logger of the
// test's own takes those lines at once.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "defs.h"
#include "event_log_sink.h"
#include "fake_gateway.h"
#include "test_process.h"

namespace {

using tolma_test::Bytes;

// A version 4 response to `request`: its packet id and command, the message
// options, and the status at the start of a body of `body_size` bytes.
Bytes st_response(const Bytes& request, uint8_t options, size_t body_size, STATUS status) {
  Bytes m = tolma_test::make_message(224 + body_size);
  m[56] = request.size() > 57 ? request[56] : 0;
  m[57] = request.size() > 57 ? request[57] : 0;
  tolma_test::put_be32(m, 60, tolma_test::get_be32(request, 60));
  m[64] = options;
  tolma_test::put_be32(m, 68, 4);
  tolma_test::put_be32(m, 224, static_cast<uint32_t>(status));
  return m;
}

// The gateway acknowledges the mount, sends one message the client cannot
// take as a response, and then nothing.
TEST(OptlxChannel, OneUnreadableMessageEndsTheRun) {
  tolma_test::EventLogSink logger;
  ASSERT_TRUE(logger.ok()) << "socket 50001 is taken";
  struct {
    const char* what;
    std::function<Bytes(const Bytes&)> message;
    std::string out;
  } cases[] = {
      {"a byte count above 4096",
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 52, STATUS_SUCCESS);
         tolma_test::put_be32(m, 0, 4097);
         return m;
       },
       "\nN*mount error: STATUS_IPC_FAILURE\n"},
      {"a final response without the extended option bit",
       [](const Bytes& rq) { return st_response(rq, 0x00, 52, STATUS_SUCCESS); },
       "\nN*mount error: STATUS_PROCESS_FAILURE\n"},
  };
  for (const auto& c : cases) {
    tolma_test::FakeGateway gw([&](const Bytes& rq) {
      Bytes ack = st_response(rq, 0x84, 44, STATUS_SUCCESS);
      tolma_test::put_be16(ack, 264, 77);
      return std::vector<Bytes>{ack, c.message(rq)};
    });
    ASSERT_TRUE(gw.ok());
    tolma_test::TempDir dir;
    std::string conf =
        dir.write("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gw.socket_name() + "\npool: 5\ndrive-id: 1: 0,0,1,0\n");
    tolma_test::RunOptions options;
    options.argv0 = "optlx";
    options.env.unset = {"TOLMA_PACKET_VERSION"};
    options.timeout_ms = 30000;
    tolma_test::RunResult o = tolma_test::run_program(OPTLX_PATH, {conf, "mt", "VOL001", "1"}, options);
    EXPECT_EQ(o.out, c.out) << c.what;
    EXPECT_EQ(o.status, 0) << c.what << (o.status == -1 ? ": killed, it did not end by itself" : "");
  }
}

// While the mount waits for the gateway, another local process sends the
// client's socket a successful final mount response of its own; the gateway
// then refuses the mount. Whatever return socket the forger writes (other
// than the gateway's), the answer is the gateway's refusal.
TEST(OptlxChannel, AFinalResponseNotFromTheGatewayIsNotTheAnswer) {
  tolma_test::EventLogSink logger;
  ASSERT_TRUE(logger.ok()) << "socket 50001 is taken";
  const char* const forger_sockets[] = {"", "40001", "gateway"};
  for (const char* forger : forger_sockets) {
    tolma_test::FakeGateway gw;
    ASSERT_TRUE(gw.ok());
    const std::string gateway = gw.socket_name();
    gw.set_script([&](const Bytes& rq) {
      const std::string client = tolma_test::FakeGateway::return_socket(rq);
      Bytes ack = st_response(rq, 0x84, 44, STATUS_SUCCESS);
      tolma_test::put_be16(ack, 264, 77);
      tolma_test::FakeGateway::send_to(client, tolma_test::FakeGateway::with_return_socket(ack, gateway));
      Bytes forged = st_response(rq, 0x80, 52, STATUS_SUCCESS);
      std::memcpy(forged.data() + 224 + 40, "VOL001", 6);  // the body's volume and drive 0,0,1,0
      forged[224 + 47 + 2] = 1;
      tolma_test::FakeGateway::send_to(client, tolma_test::FakeGateway::with_return_socket(forged, forger));
      return std::vector<Bytes>{st_response(rq, 0x80, 52, STATUS_DRIVE_IN_USE)};
    });
    tolma_test::TempDir dir;
    std::string conf =
        dir.write("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gateway + "\npool: 5\ndrive-id: 1: 0,0,1,0\n");
    tolma_test::RunOptions options;
    options.argv0 = "optlx";
    options.env.unset = {"TOLMA_PACKET_VERSION"};
    options.timeout_ms = 30000;
    tolma_test::RunResult o = tolma_test::run_program(OPTLX_PATH, {conf, "mt", "VOL001", "1"}, options);
    EXPECT_EQ(o.out, "\nN*mount error: STATUS_DRIVE_IN_USE\n") << '"' << forger << '"';
    EXPECT_EQ(o.status, 0) << '"' << forger << '"';
  }
}

}  // namespace
