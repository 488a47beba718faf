// Many client processes at once against the simulated gateway, each issuing
// its requests through the client library with a few outstanding at a time.
// Every request must get its acknowledgement and its final response, none may
// be lost, and none may reach a client that did not send it (each client uses
// packet ids of its own).
//
// TOLMA_LOAD_CLIENTS (default 50) and TOLMA_LOAD_REQUESTS (requests per
// client, default 50) scale the run; clients times requests is at most 65535
// so that every packet id is unique. TOLMA_LOAD_PACKET_VERSION (2, 3 or 4,
// default 4) makes every client convert its requests and responses.
// TOLMA_LOAD_PROFILE=library runs the stateful library (example inventory),
// whose answers to these mounts are mostly refusals: they still must arrive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "acsapi.h"
#include "acsipc.h"
#include "cl_ipc.h"
#include "harness.h"
#include "loopback.h"
#include "ml_log.h"
#include "packets.h"

namespace {

constexpr int kWindow = 4;            // requests outstanding per client
constexpr int kResponseTimeout = 15;  // seconds acs_response waits for the next message
constexpr long kRunLimitMs = 240000;  // the whole run

struct ClientResult {
  int sent = 0;
  int acknowledged = 0;
  int finals = 0;
  int misdelivered = 0;  // a response for a packet id this client did not send (or not outstanding)
  int failed_sends = 0;
  int failed_finals = 0;  // a final response whose status is not success
  int log_lines = 0;
};

int st_log_lines = 0;
void st_count_line(const char*) { ++st_log_lines; }

int st_env(const char* name, int fallback, int low, int high) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  int n = std::atoi(v);
  return n < low ? low : (n > high ? high : n);
}

// One client process: `count` mount requests with packet ids first..first+count-1.
ClientResult st_client(int first, int count) {
  ClientResult r;
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return r;
  ml_output_register(st_count_line);  // count the client's log lines instead of forwarding them

  // Per packet id: 0 sent, 1 acknowledged, 2 final.
  std::map<int, int> outstanding;
  int next = 0;
  while (r.finals + r.failed_finals + r.failed_sends < count) {
    while (next < count && static_cast<int>(outstanding.size()) < kWindow) {
      int id = first + next++;
      VOLID vol{};
      std::snprintf(vol.external_label, sizeof vol.external_label, "L%05d", id % 100000);
      DRIVEID drive{};
      drive.drive = static_cast<DRIVE>(id % 10);
      if (acs_mount(static_cast<SEQ_NO>(id), 0, vol, drive, 0, 0) == STATUS_SUCCESS) {
        ++r.sent;
        outstanding[id] = 0;
      } else {
        ++r.failed_sends;
      }
    }
    if (outstanding.empty()) break;
    SEQ_NO seq = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
    STATUS status = acs_response(kResponseTimeout, &seq, &req, &type, buffer);
    if (type == RT_NONE) break;  // nothing more arrives: what is outstanding is lost
    auto it = outstanding.find(seq);
    if (it == outstanding.end()) {
      ++r.misdelivered;
      continue;
    }
    if (type == RT_ACKNOWLEDGE) {
      if (it->second != 0 || req == 0) ++r.misdelivered;  // a second acknowledgement, or no request id
      it->second = 1;
      ++r.acknowledged;
    } else if (type == RT_FINAL) {
      if (status == STATUS_SUCCESS)
        ++r.finals;
      else
        ++r.failed_finals;
      outstanding.erase(it);
    }
  }
  r.log_lines = st_log_lines;
  return r;
}

TEST(Load, EveryClientGetsAllItsResponsesAndNoOneElses) {
  if (!tolma_test::program_built(tolma_test::ssisim_binary())) GTEST_SKIP() << "no ssisim program in this build";
  int clients = st_env("TOLMA_LOAD_CLIENTS", 50, 1, 500);
  int requests = st_env("TOLMA_LOAD_REQUESTS", 50, 1, 65535);
  if (clients * requests > 65535) requests = 65535 / clients;

  const char* profile_env = std::getenv("TOLMA_LOAD_PROFILE");
  std::string profile = profile_env != nullptr && *profile_env != '\0' ? profile_env : "default";
  std::vector<std::string> options = {"--profile", profile};
  if (profile == "library") {
    options.push_back("--inventory");
    options.push_back(tolma_test::example_inventory());
  }
  tolma_test::SimProcess gateway(hardening::gateway_options(options));
  ASSERT_TRUE(gateway.wait_ready()) << gateway.errors();
  setenv("TOLMA_SSI_SOCKET", gateway.socket().c_str(), 1);
  int version = st_env("TOLMA_LOAD_PACKET_VERSION", 4, 2, 4);
  setenv("TOLMA_PACKET_VERSION", std::to_string(version).c_str(), 1);

  struct Child {
    pid_t pid;
    int fd;
  };
  std::vector<Child> children;
  for (int k = 0; k < clients; ++k) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(p[0]);
      alarm(static_cast<unsigned>(kRunLimitMs / 1000));  // a client never outlives the run
      ClientResult r = st_client(1 + k * requests, requests);
      ssize_t n = write(p[1], &r, sizeof r);
      _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(p[1]);
    children.push_back({pid, p[0]});
  }

  ClientResult total;
  int crashed = 0;
  for (const Child& c : children) {
    ClientResult r;
    ssize_t n = read(c.fd, &r, sizeof r);
    close(c.fd);
    const int status = tolma_test::wait_bounded(c.pid, 10000);  // it has written or ended
    if (n != static_cast<ssize_t>(sizeof r) || status != 0) {
      ++crashed;
      continue;
    }
    total.sent += r.sent;
    total.acknowledged += r.acknowledged;
    total.finals += r.finals;
    total.misdelivered += r.misdelivered;
    total.failed_sends += r.failed_sends;
    total.failed_finals += r.failed_finals;
    total.log_lines += r.log_lines;
  }
  int expected = clients * requests;
  int lost = expected - total.finals - total.failed_finals;
  std::printf(
      "load: profile=%s clients=%d version=%d requests=%d sent=%d acknowledgements=%d finals=%d failed_finals=%d lost=%d "
      "misdelivered=%d failed_sends=%d crashed_clients=%d client_log_lines=%d\n",
      profile.c_str(), clients, version, expected, total.sent, total.acknowledged, total.finals, total.failed_finals,
      lost, total.misdelivered, total.failed_sends, crashed, total.log_lines);
  std::fflush(stdout);

  EXPECT_EQ(crashed, 0);
  EXPECT_EQ(total.failed_sends, 0);
  EXPECT_EQ(total.sent, expected);
  EXPECT_EQ(total.acknowledged, expected);
  if (profile == "library") {
    EXPECT_EQ(total.finals + total.failed_finals, expected);
  } else {
    EXPECT_EQ(total.finals, expected);
    EXPECT_EQ(total.failed_finals, 0);
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(total.misdelivered, 0);
  EXPECT_EQ(gateway.stop(), 0) << gateway.errors();
}

// One local process abuses the gateway while a well-behaved client works:
// it holds hundreds of connections that trickle a byte now and then and
// never complete a message, and sends requests whose return sockets listen
// but never accept, with the gateway short of descriptors. The oldest
// incomplete connections give way to new ones and a response that cannot be
// handed over gives up in time, so the well-behaved client is still served.
TEST(Load, AWellBehavedClientIsServedWhileAnAbuserHoldsSlowConnections) {
  if (!tolma_test::program_built(tolma_test::ssisim_binary())) GTEST_SKIP() << "no ssisim program in this build";
  constexpr int kSlowConnections = 400;
  constexpr int kDeafReturnSockets = 100;
  constexpr long kAbuseMs = 6000;
  tolma_test::SimOptions options = hardening::gateway_options({"--profile", "default", "--read-timeout", "10"});
  options.fd_limit = 256;
  tolma_test::SimProcess gateway(options);
  ASSERT_TRUE(gateway.wait_ready()) << gateway.errors();
  setenv("TOLMA_SSI_SOCKET", gateway.socket().c_str(), 1);
  setenv("TOLMA_PACKET_VERSION", "4", 1);
  ASSERT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  ml_output_register(st_count_line);

  // Listening sockets that never accept, named as return sockets.
  std::vector<int> deaf;
  for (int i = 0; i < kDeafReturnSockets; ++i) {
    const tolma_test::LoopbackSocket listener = tolma_test::listen_loopback({}, 8);
    ASSERT_GE(listener.fd, 0);
    deaf.push_back(listener.fd);
    MOUNT_REQUEST body = ssisim_test::mount_body();
    ASSERT_TRUE(hardening::send_message(gateway.port(),
                                        ssisim_test::with_ipc(ssisim_test::message(COMMAND_MOUNT, VERSION4, body),
                                                              listener.port)));
  }

  // The slow connections, reopened as the gateway closes them, until the
  // abuse ends.
  std::atomic<bool> stop{false};
  std::atomic<int> opened{0};
  std::thread abuser([&] {
    std::vector<int> slow;
    const long until = hardening::now_ms() + kAbuseMs;
    while (!stop && hardening::now_ms() < until) {
      while (static_cast<int>(slow.size()) < kSlowConnections) {
        int fd = hardening::connect_loopback(gateway.port());
        if (fd < 0) break;
        const uint8_t byte = 0;
        if (write(fd, &byte, 1) != 1) {
          close(fd);
          break;
        }
        slow.push_back(fd);
        ++opened;
      }
      // Drop what the gateway closed; trickle into the rest.
      for (auto it = slow.begin(); it != slow.end();) {
        pollfd p{*it, POLLIN, 0};
        const uint8_t byte = 0;
        if ((poll(&p, 1, 0) == 1) || write(*it, &byte, 1) != 1) {
          close(*it);
          it = slow.erase(it);
        } else {
          ++it;
        }
      }
      usleep(100000);
    }
    for (int fd : slow) close(fd);
  });
  const long filled_by = hardening::now_ms() + 3000;
  while (opened < kSlowConnections && hardening::now_ms() < filled_by) usleep(10000);

  // The well-behaved client: a few mounts, one after the other.
  std::vector<long> latencies;
  for (SEQ_NO seq = 1; seq <= 5; ++seq) {
    VOLID vol{};
    std::snprintf(vol.external_label, sizeof vol.external_label, "W%05u", static_cast<unsigned>(seq));
    DRIVEID drive{};
    const long start = hardening::now_ms();
    ASSERT_EQ(acs_mount(seq, 0, vol, drive, 0, 0), STATUS_SUCCESS);
    STATUS final_status = STATUS_PENDING;
    for (int n = 0; n < 4; ++n) {
      SEQ_NO got = 0;
      REQ_ID req = 0;
      ACS_RESPONSE_TYPE type = RT_NONE;
      uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
      STATUS status = acs_response(8, &got, &req, &type, buffer);
      if (type == RT_NONE) break;
      if (type == RT_FINAL && got == seq) {
        final_status = status;
        break;
      }
    }
    latencies.push_back(hardening::now_ms() - start);
    EXPECT_EQ(final_status, STATUS_SUCCESS) << "mount " << seq << " not answered while the abuser was at work";
  }
  stop = true;
  abuser.join();
  for (int fd : deaf) close(fd);
  ml_output_register(nullptr);
  std::printf("load: well-behaved mounts beside %d slow connections and %d deaf return sockets, ms:", kSlowConnections,
              kDeafReturnSockets);
  for (long ms : latencies) std::printf(" %ld", ms);
  std::printf("\n");
  // Served at all within a bound far above a normal answer (milliseconds)
  // and below the gateway's read timeout the abuser's connections would
  // otherwise hold their places for.
  EXPECT_LT(*std::max_element(latencies.begin(), latencies.end()), 5000L);
  EXPECT_EQ(gateway.stop(), 0) << gateway.errors().substr(0, 2000);
}

// Many peers at once, far more than the gateway has descriptors for, that
// each connect, write one whole request a moment later and close, as the
// client library does. However full the gateway is, a request that reached it is
// answered: it never closes a connection that holds a whole message unread.
// Whatever it refuses, the peer is told (its connect or write fails).
//
// What is not promised: a connection the gateway took while full and that
// stayed empty for half a second may be reset, and a peer that writes in the
// instant between the gateway's last read and that reset has its write
// succeed and its message lost (TCP tells a peer that only writes and
// closes nothing later). Under a loaded machine a sender here can be held
// that long between its connect and its write; a request that is neither
// answered nor refused must have been such a one.
TEST(Load, EveryRequestThatReachesAGatewayShortOfDescriptorsIsAnswered) {
  if (!tolma_test::program_built(tolma_test::ssisim_binary())) GTEST_SKIP() << "no ssisim program in this build";
  constexpr int kReturnSockets = 16;
  constexpr int kSenders = 8;
  constexpr int kBurst = 40;             // connections a sender opens before it writes on them
  constexpr int kRequests = 2400;        // in all; each has a packet id of its own
  constexpr long kAnswerWaitMs = 20000;  // after the last request, for the last answers
  tolma_test::SimOptions options = hardening::gateway_options({"--profile", "default"});
  options.fd_limit = 128;
  tolma_test::SimProcess gateway(options);
  ASSERT_TRUE(gateway.wait_ready()) << gateway.errors();

  std::vector<tolma_test::LoopbackSocket> returns;
  for (int i = 0; i < kReturnSockets; ++i) {
    returns.push_back(tolma_test::listen_loopback({}, 64));
    ASSERT_GE(returns.back().fd, 0);
  }
  // The finals that came, by packet id: every response is a connection of
  // its own, read whole and closed.
  std::vector<std::atomic<int>> finals(kRequests);
  std::atomic<bool> receiving{true};
  std::thread receiver([&] {
    std::vector<pollfd> fds;
    for (const auto& r : returns) fds.push_back(pollfd{r.fd, POLLIN, 0});
    while (receiving) {
      if (poll(fds.data(), fds.size(), 100) <= 0) continue;
      for (const pollfd& p : fds) {
        if ((p.revents & POLLIN) == 0) continue;
        int fd = accept(p.fd, nullptr, nullptr);
        if (fd < 0) continue;
        timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        uint8_t packet[4096];
        std::size_t got = 0;
        ssize_t n;
        while (got < sizeof packet && (n = read(fd, packet + got, sizeof packet - got)) > 0)
          got += static_cast<std::size_t>(n);
        close(fd);
        if (got < sizeof(IPC_HEADER) + sizeof(MESSAGE_HEADER)) continue;
        MESSAGE_HEADER h;
        std::memcpy(&h, packet + sizeof(IPC_HEADER), sizeof h);
        const int id = h.packet_id;
        if ((h.message_options & (ACKNOWLEDGE | INTERMEDIATE)) == 0 && id >= 0 && id < kRequests) ++finals[id];
      }
    }
  });

  std::atomic<int> refused{0};  // connect or write failed: the peer knows
  // How long each request's connection stood empty on the sender's side:
  // from its connect to its write. The gateway took it later than the
  // connect, so it saw it empty for less than this.
  std::vector<long> empty_ms(kRequests, -1);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int first = s; first < kRequests; first += kSenders * kBurst) {
        std::vector<std::pair<int, hardening::Bytes>> open;
        for (int id = first; id < kRequests && id < first + kSenders * kBurst; id += kSenders) {
          MOUNT_REQUEST body = ssisim_test::mount_body();
          hardening::Bytes request =
              ssisim_test::with_ipc(ssisim_test::message(COMMAND_MOUNT, VERSION4, &body, sizeof body, EXTENDED, 0,
                                                         static_cast<uint16_t>(id)),
                                    returns[id % kReturnSockets].port);
          int fd = hardening::connect_loopback(gateway.port());
          if (fd < 0) {
            ++refused;
            continue;
          }
          empty_ms[id] = hardening::now_ms();
          open.emplace_back(fd, std::move(request));
        }
        int id = first;
        for (const auto& [fd, request] : open) {
          while (empty_ms[id] < 0) id += kSenders;  // refused at its connect
          empty_ms[id] = hardening::now_ms() - empty_ms[id];
          if (!hardening::write_all(fd, request)) {
            ++refused;
            empty_ms[id] = -1;
          }
          close(fd);
          id += kSenders;
        }
      }
    });
  }
  for (std::thread& t : senders) t.join();
  auto answered = [&] {
    return static_cast<int>(
        std::count_if(finals.begin(), finals.end(), [](const std::atomic<int>& f) { return f > 0; }));
  };
  const long until = hardening::now_ms() + kAnswerWaitMs;
  while (answered() + refused < kRequests && hardening::now_ms() < until) usleep(50000);
  receiving = false;
  receiver.join();
  for (const auto& r : returns) close(r.fd);
  int twice = 0;
  for (const std::atomic<int>& f : finals) twice += f > 1 ? 1 : 0;
  std::printf("load: %d requests from %d peers at once at 128 descriptors: %d answered, %d refused, %d lost\n",
              kRequests, kSenders * kBurst, answered(), refused.load(), kRequests - answered() - refused.load());
  // Lost, although its connection was written to within the time the
  // gateway leaves an empty one alone.
  constexpr long kEmptyGraceMs = 500;
  int lost_unexcused = 0;
  for (int id = 0; id < kRequests; ++id) {
    if (finals[id] > 0 || empty_ms[id] < 0 || empty_ms[id] >= kEmptyGraceMs) continue;
    if (++lost_unexcused <= 5)
      ADD_FAILURE() << "request " << id << " lost, written " << empty_ms[id] << " ms after its connect";
  }
  EXPECT_EQ(lost_unexcused, 0) << gateway.errors().substr(0, 2000);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(gateway.stop(), 0);
}

}  // namespace
