// The socket helpers that the tests, benchmarks and fuzz targets set up
// their peers with.
#include "loopback.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using tolma_test::Bind;
using tolma_test::LoopbackSocket;

// Whether a connection to `port` on 127.0.0.1 is accepted into a backlog.
bool st_reachable(int port) {
  // The kernel completes a connection into the listener's backlog by itself, so this succeeds
  // although nobody calls accept.
  int fd = tolma_test::connect_loopback(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(Loopback, ListenersAcceptAndBoundSocketsRefuseUntilTheyListen) {
  const struct {
    const char* name;
    Bind how;
  } cases[] = {{"every address", {}}, {"loopback only", {.loopback_only = true}}, {"reused", {.reuse_address = true}}};
  for (const auto& c : cases) {
    const LoopbackSocket listener = tolma_test::listen_loopback(c.how, 4);
    ASSERT_GE(listener.fd, 0) << c.name;
    EXPECT_GT(listener.port, 0) << c.name;
    EXPECT_EQ(tolma_test::local_port(listener.fd), listener.port) << c.name;
    EXPECT_TRUE(st_reachable(listener.port)) << c.name;
    ::close(listener.fd);

    const LoopbackSocket bound = tolma_test::bind_loopback(c.how);
    ASSERT_GE(bound.fd, 0) << c.name;
    EXPECT_FALSE(st_reachable(bound.port)) << c.name << ": bound, not listening";
    ASSERT_EQ(::listen(bound.fd, 4), 0) << c.name;
    EXPECT_TRUE(st_reachable(bound.port)) << c.name << ": listening";
    ::close(bound.fd);
  }
}

// Whether a connection to `port` at `address` is accepted into a backlog.
bool st_reachable_at(const char* address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in to = tolma_test::loopback_address(port);
  ::inet_pton(AF_INET, address, &to.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  ::close(fd);
  return ok;
}

// The client library sends to the host name's address: 127.0.1.1 on a
// Debian machine. A listener set up without a word about its address takes
// it there; one that asks for loopback alone does not.
TEST(Loopback, AListenerTakesWhatTheLibrarySendsToTheHostNamesAddressUnlessItAsksForLoopbackAlone) {
  const struct {
    const char* name;
    Bind how;
    bool at_host_address;
  } cases[] = {{"default", {}, true},
               {"fixed port", {.port = tolma_test::unused_loopback_port(), .reuse_address = true}, true},
               {"loopback only", {.loopback_only = true}, false}};
  for (const auto& c : cases) {
    const LoopbackSocket listener = tolma_test::listen_loopback(c.how, 4);
    ASSERT_GE(listener.fd, 0) << c.name;
    EXPECT_TRUE(st_reachable_at("127.0.0.1", listener.port)) << c.name;
    EXPECT_EQ(st_reachable_at("127.0.1.1", listener.port), c.at_host_address) << c.name;
    ::close(listener.fd);
  }
}

TEST(Loopback, APortInUseIsRefusedAndAPortGivenBackCanBeTakenAgain) {
  const LoopbackSocket held = tolma_test::listen_loopback();
  ASSERT_GE(held.fd, 0);
  // SO_REUSEADDR lets a bind pass over connections that are still winding down, but not over a
  // socket that is listening, so this bind fails even with the option set.
  const LoopbackSocket second = tolma_test::bind_loopback({.port = held.port, .reuse_address = true});
  EXPECT_EQ(second.fd, -1);
  EXPECT_EQ(second.port, 0);
  // The helper closes its own socket on failure and then puts errno back, so the reason given by
  // bind can still be read here.
  EXPECT_EQ(errno, EADDRINUSE);
  ::close(held.fd);

  const int unused = tolma_test::unused_loopback_port();
  ASSERT_GT(unused, 0);
  EXPECT_EQ(tolma_test::connect_loopback(unused), -1);
  const LoopbackSocket taken = tolma_test::listen_loopback({.port = unused, .reuse_address = true});
  ASSERT_GE(taken.fd, 0);
  EXPECT_EQ(taken.port, unused);
  EXPECT_TRUE(st_reachable(unused));
  ::close(taken.fd);
}

TEST(Loopback, ASharedPortTakesASecondListenerAndAnUnsharedOneRefusesIt) {
  for (const bool share : {true, false}) {
    // The system picks the first port and the second listener asks for it by number. SO_REUSEPORT
    // has to be set on both sockets before they are bound.
    const LoopbackSocket first = tolma_test::listen_loopback({.share_port = share});
    ASSERT_GE(first.fd, 0) << "share_port " << share;
    const LoopbackSocket second = tolma_test::listen_loopback({.port = first.port, .share_port = share});
    if (share) {
      ASSERT_GE(second.fd, 0) << std::strerror(errno);
      EXPECT_EQ(second.port, first.port);
      // The kernel may queue the connection on either listener; both have a backlog, so it
      // succeeds whichever is picked.
      EXPECT_TRUE(st_reachable(first.port));
      ::close(second.fd);
    } else {
      EXPECT_EQ(second.fd, -1);
      EXPECT_EQ(errno, EADDRINUSE);
    }
    ::close(first.fd);
  }
}

}  // namespace
