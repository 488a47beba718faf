/*
 * Exchanges fixed-size messages over loopback between a forked server and client loops, with no
 * other work in the round trip. A client puts its own listening port in the first two bytes of a
 * request. The server sends an ack and then a final response to that port, and the client counts a
 * trip once both have arrived.
 */
#include "raw_floor.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "be.h"
#include "loopback.h"
#include "raw_loopback.h"

namespace bench {

namespace {

// Listen backlog of each server listener: the simulator's.
constexpr int SERVER_BACKLOG = 1024;

// Serves the requests that come to `listener`, for ever.
[[noreturn]] void rf_serve(int listener) {
  uint8_t request[REQUEST_BYTES];
  uint8_t ack[ACK_BYTES] = {};
  uint8_t final_response[FINAL_BYTES] = {};
  for (;;) {
    if (!receive_message(listener, request, sizeof request)) continue;
    uint16_t client_port = load_be16(request);
    if (send_message(client_port, ack, sizeof ack)) send_message(client_port, final_response, sizeof final_response);
  }
}

}  // namespace

pid_t start_raw_server(int threads, double lifetime_seconds, uint16_t* port) {
  std::vector<int> listeners;
  *port = 0;
  for (int i = 0; i < threads; ++i) {
    // The first pass asks for port 0 and so gets a free one; later passes ask for that same port,
    // which share_port allows.
    const tolma_test::LoopbackSocket s =
        tolma_test::listen_loopback({.port = *port, .reuse_address = true, .share_port = true}, SERVER_BACKLOG);
    if (s.fd < 0) break;
    listeners.push_back(s.fd);
    *port = static_cast<uint16_t>(s.port);
  }
  // Threads start only after the fork, in the child, because a fork copies just the calling
  // thread.
  pid_t server = static_cast<int>(listeners.size()) == threads ? fork() : -1;
  if (server == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (size_t i = 1; i < listeners.size(); ++i) std::thread(rf_serve, listeners[i]).detach();
    std::thread([lifetime_seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(lifetime_seconds));
      _exit(0);
    }).detach();
    rf_serve(listeners[0]);
  }
  // Only the parent gets here, as rf_serve never returns; the server keeps its own copies open.
  for (int fd : listeners) close(fd);
  return server;
}

long raw_client_loop(uint16_t server_port, double seconds, double* elapsed) {
  const tolma_test::LoopbackSocket own = tolma_test::listen_loopback({.reuse_address = true}, LISTEN_BACKLOG);
  const int listener = own.fd;
  if (listener < 0) return -1;
  uint8_t request[REQUEST_BYTES] = {};
  store_be16(request, static_cast<uint16_t>(own.port));
  uint8_t buffer[FINAL_BYTES];
  long trips = 0;
  Clock::time_point start = Clock::now();
  while (seconds_since(start) < seconds) {
    // One failed step discards the trips counted so far and returns -1.
    if (!send_message(server_port, request, sizeof request) || !receive_message(listener, buffer, ACK_BYTES) ||
        !receive_message(listener, buffer, FINAL_BYTES)) {
      trips = -1;
      break;
    }
    ++trips;
  }
  *elapsed = seconds_since(start);
  close(listener);
  return trips;
}

}  // namespace bench
