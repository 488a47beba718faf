// The fake gateway records what arrives and delivers scripted replies to the
// return socket named in the message.
#include "fake_gateway.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "loopback.h"

using tolma_test::Bytes;
using tolma_test::FakeGateway;

namespace {

// A listening socket on every address standing in for a client's return socket.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    tolma_test::LoopbackSocket s = tolma_test::listen_loopback({}, 5);
    fd = s.fd;
    port = s.port;
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  // Accepts one connection and reads it to the end, waiting at most 3 s.
  Bytes receive() {
    // The listen backlog holds connections until they are accepted, so replies sent before this
    // call are not lost and come out in the order they connected.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return {};
    int c = ::accept(fd, nullptr, nullptr);
    Bytes out;
    uint8_t buf[512];
    for (;;) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 3000) <= 0) break;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    ::close(c);
    return out;
  }
};

// Writes the port's digits at offset 16, where return_socket looks for them; the zeros from
// make_message end the name. The tag sits in the last byte, behind the 56-byte header, and tells
// messages apart.
Bytes message_from(int return_port, uint8_t tag) {
  Bytes m = tolma_test::make_message(60);
  std::string name = std::to_string(return_port);
  std::memcpy(m.data() + 16, name.data(), name.size());
  m[59] = tag;
  return m;
}

}  // namespace

TEST(FakeGateway, RecordsEachMessageInOrder) {
  FakeGateway gw;
  ASSERT_TRUE(gw.ok());
  EXPECT_EQ(gw.socket_name(), std::to_string(gw.port()));
  Bytes a = message_from(1, 0xA1), b = message_from(1, 0xB2);
  ASSERT_TRUE(FakeGateway::send_to(gw.socket_name(), a));
  ASSERT_TRUE(FakeGateway::send_to(gw.socket_name(), b));
  // send_to returns once the kernel has taken the bytes, which can be before the gateway's thread
  // has recorded them, so the checks below must wait.
  ASSERT_TRUE(gw.wait_for_messages(2));
  EXPECT_EQ(gw.message(0), a);
  EXPECT_EQ(gw.message(1), b);
  EXPECT_EQ(gw.message_count(), 2u);
  EXPECT_TRUE(gw.message(2).empty());
}

TEST(FakeGateway, ScriptedRepliesGoToTheReturnSocket) {
  // Declared before the gateway so that it is destroyed after it: the gateway's thread has ended
  // by the time this socket closes.
  Listener client;
  FakeGateway gw([](const Bytes& received) {
    Bytes r1 = tolma_test::make_message(57), r2 = tolma_test::make_message(58);
    // The tag 0x10 comes back as 0x10 and 0x11, and the sizes 57 and 58 differ too, so a swapped
    // or repeated reply shows.
    r1[56] = received[59];
    r2[56] = static_cast<uint8_t>(received[59] + 1);
    return std::vector<Bytes>{r1, r2};
  });
  ASSERT_TRUE(FakeGateway::send_to(gw.socket_name(), message_from(client.port, 0x10)));
  Bytes first = client.receive(), second = client.receive();
  ASSERT_EQ(first.size(), 57u);
  EXPECT_EQ(tolma_test::get_be32(first, 0), 57u);
  EXPECT_EQ(first[56], 0x10);
  // They come from the gateway, as the real one's do.
  EXPECT_EQ(FakeGateway::return_socket(first), gw.socket_name());
  EXPECT_EQ(FakeGateway::return_socket(second), gw.socket_name());
  ASSERT_EQ(second.size(), 58u);
  EXPECT_EQ(second[56], 0x11);
  // The counter rises only after send_to returns, so the client can hold both replies before it
  // reads 2.
  EXPECT_TRUE(gw.wait_for_replies(2));
  EXPECT_EQ(gw.replies_failed(), 0u);
}

TEST(FakeGateway, ReplyToAnEarlierMessageAndUnreachableSockets) {
  Listener client;
  // Without a script the gateway only records, so the one reply the client gets is the one sent by
  // hand below.
  FakeGateway gw;
  ASSERT_TRUE(FakeGateway::send_to(gw.socket_name(), message_from(client.port, 1)));
  ASSERT_TRUE(gw.wait_for_messages(1));
  EXPECT_TRUE(gw.reply(0, tolma_test::make_message(56)));
  Bytes reply = client.receive();
  EXPECT_EQ(reply.size(), 56u);
  EXPECT_EQ(FakeGateway::return_socket(reply), gw.socket_name());
  EXPECT_FALSE(gw.reply(5, tolma_test::make_message(56)));  // no such message
  // Both names fail the check for a decimal port, so no connection is tried.
  EXPECT_FALSE(FakeGateway::send_to("", tolma_test::make_message(56)));
  EXPECT_FALSE(FakeGateway::send_to("12x", tolma_test::make_message(56)));
}
