// Helpers of the hardening tests: the simulated gateway as a child process,
// raw loopback peers that misbehave on purpose, and a one-shot signal timer.
// Everything here is bounded in time; nothing waits without a limit.
#ifndef TOLMA_TESTS_HARDENING_HARNESS_H
#define TOLMA_TESTS_HARDENING_HARNESS_H

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hardening {

using Bytes = std::vector<uint8_t>;

// A private directory, removed with its files at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The ssisim program, started with --no-event-log, a ready file and the
// options given (--socket 0 unless a socket is named); standard output and
// error go to files in its own directory. Stopped with SIGTERM, then SIGKILL,
// when the object goes. With `delay_ms` the program starts that much later
// (the constructor returns at once), as a gateway coming back would; with
// `max_files` it may hold that many descriptors at most.
class Gateway {
 public:
  explicit Gateway(std::vector<std::string> options = {}, int port = 0, int delay_ms = 0, int max_files = 0);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Waits at most `timeout_ms` for the ready line; false when the program
  // ended or did not get ready.
  bool ready(int timeout_ms = 10000);
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string socket_name() const { return std::to_string(port_); }
  // Ends the program (SIGTERM, SIGKILL after 5 s); its exit status.
  int stop();
  std::string errors() const;
  std::string file(const std::string& name) const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// The path of the ssisim program of this build.
std::string gateway_binary();
bool gateway_available();

// A connection to 127.0.0.1:`port`; -1 on failure.
int connect_loopback(int port);
// Writes all of `bytes` to `fd`; false on a failed write.
bool write_all(int fd, const Bytes& bytes);
// Connects, writes `bytes`, closes. False when any step fails.
bool send_message(int port, const Bytes& bytes);

// A message of `size` bytes whose IPC header says `byte_count` (size when
// negative) and whose message header is an extended version 4 final
// response of `command` with `packet_id`; the body holds `status` first.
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
