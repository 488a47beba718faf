// Peers that hold connections to the status server and send nothing, or
// send their requests a byte at a time, while the simulator is short of
// descriptors: the status server holds its share and no more, so the tape
// clients are served all the while, and it still answers a request sent
// whole within a moment.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
// The resolver header it includes names a macro STATUS, the status type here.
#undef STATUS

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http_sim.h"

namespace {

using http_test::HttpSim;
using http_test::until_final;

// A connection to 127.0.0.1:`port` begun and left as it is: it may wait
// in the listen backlog, or beyond it. -1 when no socket can be had.
int st_begin_connection(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sin.sin_addr);
  // Left to complete or not (EINPROGRESS): its outcome is not the point.
  (void)connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  return fd;
}

// GET /healthz with a client that waits `seconds` at most for each step;
// whether "ok" came back.
bool st_healthy(int port, int seconds) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(seconds, 0);
  c.set_read_timeout(seconds, 0);
  c.set_write_timeout(seconds, 0);
  auto r = c.Get("/healthz");
  return r && r->status == 200 && r->body == "ok\n";
}

TEST(StatusServerFlood, IdleConnectionsBeyondItsShareDoNotStarveTheTapeClients) {
  HttpSim sim({}, false, 256);
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  sim.use_for_client();
  // More connections than the whole process may have descriptors, each
  // begun again as soon as the status server has closed it, until the
  // flood ends (bounded in time and in connections begun).
  constexpr std::size_t kIdle = 300;
  constexpr int kMostBegun = 20000;
  std::atomic<bool> flooding{true};
  std::atomic<int> begun{0};
  std::thread flood([&] {
    std::vector<int> idle;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flooding && std::chrono::steady_clock::now() < until && begun < kMostBegun) {
      while (idle.size() < kIdle && begun < kMostBegun) {
        int fd = st_begin_connection(sim.http_port());
        if (fd < 0) break;
        idle.push_back(fd);
        ++begun;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (auto it = idle.begin(); it != idle.end();) {
        char byte;
        const ssize_t n = recv(*it, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINPROGRESS && errno != ENOTCONN)) {
          close(*it);
          it = idle.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (int fd : idle) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the flood at its height
  for (SEQ_NO seq = 1; seq <= 10; ++seq) {
    ASSERT_EQ(acs_query_server(seq), STATUS_SUCCESS) << "request " << seq;
    EXPECT_EQ(until_final(seq, 5, 4).final_status, STATUS_SUCCESS) << "request " << seq << sim.process().errors();
  }
  const bool healthy_in_the_flood = st_healthy(sim.http_port(), 5);
  flooding = false;
  flood.join();
  EXPECT_TRUE(healthy_in_the_flood);
  EXPECT_TRUE(st_healthy(sim.http_port(), 5));
  EXPECT_EQ(sim.process().stop(), 0) << sim.process().errors();
}

TEST(StatusServerFlood, PeersThatTrickleTheirRequestsDoNotStallTheOthers) {
  HttpSim sim;
  ASSERT_TRUE(sim.ready()) << sim.process().errors();
  const std::string head = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(sim.http_port()) + "\r\n";
  std::atomic<bool> trickling{true};
  std::vector<std::thread> slow;
  for (int i = 0; i < 8; ++i) {
    slow.emplace_back([&] {
      int fd = st_begin_connection(sim.http_port());
      if (fd < 0) return;
      int flags = fcntl(fd, F_GETFL, 0);
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // The head, then a header a byte at a time that never ends; a closed
      // connection is opened again.
      ssize_t sent = send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      while (trickling) {
        if (sent < 0) {
          close(fd);
          fd = st_begin_connection(sim.http_port());
          if (fd < 0) return;
          fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          sent = send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (sent >= 0) sent = send(fd, "X", 1, MSG_NOSIGNAL);
      }
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all eight are trickling
  int answered = 0;
  for (int probe = 0; probe < 10; ++probe) {
    if (st_healthy(sim.http_port(), 2)) ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  trickling = false;
  for (std::thread& t : slow) t.join();
  EXPECT_EQ(answered, 10) << "probes answered within 2 s while 8 peers trickled";
}

}  // namespace
