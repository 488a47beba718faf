// Request round trips on loopback.
//
//   bench_roundtrip raw SECONDS
//       The physical limit: a client and a server process that exchange the
//       three messages of a simple request (request, acknowledgement, final
//       response), each over a TCP connection of its own (connect, write,
//       close; accept, read), with the sizes of a server query and nothing
//       else: no encoding, no library, no simulator.
//   bench_roundtrip lib SECONDS
//       The same through the client library against the SSI named by
//       TOLMA_SSI_SOCKET: acs_query_server, then acs_response until the final
//       response.
//   bench_roundtrip direct SECONDS
//       "lib" against a minimal responder instead of ssisim: one blocking
//       process that accepts a request, answers it with the default profile's
//       acknowledgement and final response and sends each over a connection of
//       its own. It tells the library's share from the simulator's.
//   bench_roundtrip load CLIENTS SECONDS
//       CLIENTS processes doing "lib" round trips at the same time; the
//       requests per second the SSI sustains in total.
//   bench_roundtrip floor THREADS CLIENTS SECONDS
//       CLIENTS processes doing raw round trips at the same time against a
//       raw server of THREADS threads, each with a listener of its own on one
//       port (bench/raw_floor.h): the most any server of that many threads
//       can sustain.
//
// Each prints one line "ROW <tab> section <tab> label <tab> value <tab> unit
// <tab> note" for scripts/bench. Every wait is bounded: a run stops after its
// time even when the peer stops answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "be.h"
#include "check/default_profile.h"
#include "client_fleet.h"
#include "ipc_header.h"
#include "loopback.h"
#include "message_header.h"
#include "ml_log.h"
#include "raw_floor.h"
#include "raw_loopback.h"

namespace {

using namespace bench;

// ---- raw ------------------------------------------------------------------

int st_raw(double seconds) {
  const tolma_test::LoopbackSocket server_side = tolma_test::listen_loopback({.reuse_address = true}, LISTEN_BACKLOG);
  const tolma_test::LoopbackSocket client_side = tolma_test::listen_loopback({.reuse_address = true}, LISTEN_BACKLOG);
  const int server_listener = server_side.fd;
  const int client_listener = client_side.fd;
  const uint16_t server_port = static_cast<uint16_t>(server_side.port);
  const uint16_t client_port = static_cast<uint16_t>(client_side.port);
  if (server_listener < 0 || client_listener < 0) {
    std::fprintf(stderr, "bench_roundtrip: cannot listen on loopback: %s\n", std::strerror(errno));
    return 1;
  }
  pid_t server = fork();
  if (server < 0) return 1;
  if (server == 0) {
    close(client_listener);
    uint8_t request[REQUEST_BYTES];
    uint8_t ack[ACK_BYTES] = {};
    uint8_t final_response[FINAL_BYTES] = {};
    // Serves until the client stops sending.
    while (receive_message(server_listener, request, sizeof request)) {
      if (!send_message(client_port, ack, sizeof ack) ||
          !send_message(client_port, final_response, sizeof final_response))
        break;
    }
    _exit(0);
  }
  close(server_listener);
  uint8_t request[REQUEST_BYTES] = {};
  uint8_t buffer[FINAL_BYTES];
  long trips = 0;
  bool ok = true;
  Clock::time_point start = Clock::now();
  while (seconds_since(start) < seconds) {
    ok = send_message(server_port, request, sizeof request) && receive_message(client_listener, buffer, ACK_BYTES) &&
         receive_message(client_listener, buffer, FINAL_BYTES);
    if (!ok) break;
    ++trips;
  }
  double elapsed = seconds_since(start);
  close(client_listener);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (!ok) {
    std::fprintf(stderr, "bench_roundtrip: raw exchange failed after %ld round trips\n", trips);
    return 1;
  }
  print_row("round trip", "raw loopback, 3 one-connection messages", trips / elapsed, "trips/s",
            std::to_string(trips) + " trips in " + std::to_string(elapsed).substr(0, 4) + " s");
  return 0;
}

// ---- through the library --------------------------------------------------

int st_logged = 0;
void st_quiet(const char*) { ++st_logged; }

// Round trips of acs_query_server until `seconds` have passed; -1 when a
// request fails.
long st_lib_loop(double seconds, double* elapsed) {
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return -1;
  // No event logger needs to listen: log lines go nowhere.
  ml_output_register(st_quiet);
  alignas(8) static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  long trips = 0;
  SEQ_NO seq = 0;
  Clock::time_point start = Clock::now();
  while (seconds_since(start) < seconds) {
    ++seq;
    if (acs_query_server(seq) != STATUS_SUCCESS) return -1;
    for (;;) {
      SEQ_NO got = 0;
      REQ_ID req = 0;
      ACS_RESPONSE_TYPE type = RT_NONE;
      STATUS s = acs_response(2, &got, &req, &type, buffer);
      if (s != STATUS_SUCCESS || got != seq) return -1;
      if (type == RT_FINAL) break;
    }
    ++trips;
  }
  *elapsed = seconds_since(start);
  return trips;
}

int st_lib(double seconds) {
  double elapsed = 0;
  long trips = st_lib_loop(seconds, &elapsed);
  if (trips < 0) {
    std::fprintf(stderr, "bench_roundtrip: a request through the library failed (%d log lines)\n", st_logged);
    return 1;
  }
  print_row("round trip", "client library + ssisim (acs_query_server)", trips / elapsed, "trips/s",
            std::to_string(trips) + " trips in " + std::to_string(elapsed).substr(0, 4) + " s");
  return 0;
}

// The minimal responder: serves until no request comes for WAIT_MS.
[[noreturn]] void st_respond_loop(int listener) {
  std::unique_ptr<ssisim::Profile> profile = ssisim::make_default_profile();
  uint8_t buffer[MAX_MESSAGE_SIZE];
  MESSAGE_ID next_id = 1;
  // Its responses name its own socket as their return socket, as a gateway's do.
  const std::string own_socket = std::to_string(tolma_test::local_port(listener));
  for (;;) {
    if (!wait_for(listener, POLLIN)) _exit(0);
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    size_t got = 0;
    size_t want = IPC_HEADER_SIZE;
    bool counted = false;
    while (got < want && wait_for(fd, POLLIN)) {
      ssize_t r = read(fd, buffer + got, want - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
      if (!counted && got >= static_cast<size_t>(IPC_HEADER_SIZE)) {
        uint32_t count = load_be32(buffer);
        if (count < static_cast<uint32_t>(REQUEST_HEADER_SIZE) || count > MAX_MESSAGE_SIZE) break;
        want = count;
        counted = true;
      }
    }
    close(fd);
    if (!counted || got < want) continue;
    char name[SOCKNAME_SIZE + 1] = {};
    std::memcpy(name, buffer + offsetof(IPC_HEADER, return_socket), SOCKNAME_SIZE);
    int port = std::atoi(name);
    if (port <= 0 || port > 65535) continue;
    ssisim::Request request;
    request.message = buffer + IPC_HEADER_SIZE;
    request.length = want - IPC_HEADER_SIZE;
    request.message_id = next_id++;
    ssisim::ResponseList responses;
    profile->answer(request, responses);
    for (const ssisim::Response& r : responses) {
      uint8_t wire[MAX_MESSAGE_SIZE] = {};
      size_t size = IPC_HEADER_SIZE + r.size();
      if (size > sizeof wire) break;
      store_be32(wire, static_cast<uint32_t>(size));
      std::memcpy(wire + offsetof(IPC_HEADER, return_socket), own_socket.data(), own_socket.size());
      std::memcpy(wire + IPC_HEADER_SIZE, r.data(), r.size());
      if (!send_message(static_cast<uint16_t>(port), wire, size)) break;
    }
  }
}

int st_direct(double seconds) {
  // Every address: the library sends to the host's address.
  const tolma_test::LoopbackSocket responder_side = tolma_test::listen_loopback({.reuse_address = true}, 5);
  const int listener = responder_side.fd;
  if (listener < 0) {
    std::fprintf(stderr, "bench_roundtrip: cannot listen: %s\n", std::strerror(errno));
    return 1;
  }
  ::setenv("TOLMA_SSI_SOCKET", std::to_string(responder_side.port).c_str(), 1);
  pid_t responder = fork();
  if (responder < 0) return 1;
  if (responder == 0) st_respond_loop(listener);
  close(listener);
  double elapsed = 0;
  long trips = st_lib_loop(seconds, &elapsed);
  kill(responder, SIGTERM);
  waitpid(responder, nullptr, 0);
  if (trips < 0) {
    std::fprintf(stderr, "bench_roundtrip: a request through the library failed (%d log lines)\n", st_logged);
    return 1;
  }
  print_row("round trip", "client library + minimal responder", trips / elapsed, "trips/s",
            std::to_string(trips) + " trips in " + std::to_string(elapsed).substr(0, 4) + " s");
  return 0;
}

// One row of the total rate of a fleet of clients; `label` names the server.
int st_fleet_row(const std::string& label, int clients, const FleetResult& fleet) {
  if (fleet.longest <= 0) {
    std::fprintf(stderr, "bench_roundtrip: no client of %d finished\n", clients);
    return 1;
  }
  std::string row_label = label + ", " + std::to_string(clients) + (clients == 1 ? " client" : " clients");
  std::string note = std::to_string(fleet.requests) + " requests";
  if (fleet.failed > 0) note += "; " + std::to_string(fleet.failed) + " CLIENTS FAILED";
  print_row("load", row_label.c_str(), fleet.requests / fleet.longest, "requests/s", note);
  return fleet.failed > 0 ? 1 : 0;
}

int st_load(int clients, double seconds) {
  return st_fleet_row("ssisim under load", clients, run_clients(clients, seconds, st_lib_loop));
}

int st_floor(int threads, int clients, double seconds) {
  if (threads < 1 || clients < 1) return 2;
  uint16_t port = 0;
  // The server outlives the clients' time and their ten seconds of grace.
  pid_t server = start_raw_server(threads, seconds + 20, &port);
  if (server < 0) {
    std::fprintf(stderr, "bench_roundtrip: cannot start the raw server: %s\n", std::strerror(errno));
    return 1;
  }
  FleetResult fleet =
      run_clients(clients, seconds, [port](double s, double* elapsed) { return raw_client_loop(port, s, elapsed); });
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return st_fleet_row("raw floor, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"), clients,
                      fleet);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "raw" && argc == 3) return st_raw(std::atof(argv[2]));
  if (mode == "lib" && argc == 3) return st_lib(std::atof(argv[2]));
  if (mode == "direct" && argc == 3) return st_direct(std::atof(argv[2]));
  if (mode == "load" && argc == 4) return st_load(std::atoi(argv[2]), std::atof(argv[3]));
  if (mode == "floor" && argc == 5) return st_floor(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
  std::fprintf(stderr,
               "usage: bench_roundtrip raw SECONDS | lib SECONDS | direct SECONDS | load CLIENTS SECONDS"
               " | floor THREADS CLIENTS SECONDS\n");
  return 2;
}
