// Helpers of the hardening tests: the options of the simulated gateway, raw
// loopback peers that misbehave on purpose, and a one-shot signal timer.
// Everything here is bounded in time; nothing waits without a limit.
#ifndef TOLMA_TESTS_HARDENING_HARNESS_H
#define TOLMA_TESTS_HARDENING_HARNESS_H

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loopback.h"
#include "test_process.h"

namespace hardening {

using Bytes = std::vector<uint8_t>;

// The options of the simulated gateway as a child process (see
// tolma_test::SimProcess): the options given, with its event logger off, on
// the socket `port` when not 0 (that of a gateway that went away) and on one
// the system picks otherwise.
tolma_test::SimOptions gateway_options(std::vector<std::string> options, int port = 0);

using tolma_test::connect_loopback;
// Writes all of `bytes` to `fd`; false on a failed write.
bool write_all(int fd, const Bytes& bytes);
// Connects, writes `bytes`, closes. False when any step fails.
bool send_message(int port, const Bytes& bytes);

// A message of `size` bytes whose IPC header says `byte_count` (size when
// negative) and names the SSI socket the client library sends to
// (TOLMA_SSI_SOCKET, else 50004) as its return socket, and whose message
// header is an extended version 4 final response of `command` with
// `packet_id`; the body holds `status` first.
Bytes response_message(size_t size, uint16_t packet_id, int32_t command, uint8_t options, int32_t status,
                       long byte_count = -1);

// After `ms` milliseconds `signal` arrives once at this process, whose
// handler (installed without SA_RESTART) only counts it. The destructor
// cancels the timer and restores the old handler.
class SignalTimer {
 public:
  SignalTimer(int ms, int signal = SIGALRM);
  ~SignalTimer();
  SignalTimer(const SignalTimer&) = delete;
  SignalTimer& operator=(const SignalTimer&) = delete;
  static int count();

 private:
  int signal_;
  struct sigaction old_ {};
};

// Milliseconds on a steady clock, for bounds in waits (never to judge speed).
long now_ms();

}  // namespace hardening

#endif
