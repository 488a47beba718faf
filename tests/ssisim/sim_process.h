// Runs the ssisim program for a test: started with the given options plus
// --socket 0 and a ready file, stopped with SIGTERM (SIGKILL after a grace
// period) when the object goes. Also a loopback client socket that plays
// the client's return socket and collects the responses.
#ifndef SSISIM_TESTS_SIM_PROCESS_H
#define SSISIM_TESTS_SIM_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "packets.h"

namespace ssisim_test {

// A fresh directory for a test's files, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

class SimProcess {
 public:
  // `args`: the options after the program name; --socket 0 and --ready-file
  // are added unless `raw` is set.
  // `fd_limit`, when not 0, caps the program's open descriptors.
  explicit SimProcess(std::vector<std::string> args, bool raw = false, int fd_limit = 0);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Waits (at most 10 s) for the ready line; false if the program ended or
  // never got ready.
  bool wait_ready();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends `sig` (SIGTERM by default) and waits at most 10 s, then kills;
  // the exit status (128 + signal when killed by one).
  int stop(int sig = SIGTERM);
  // Waits for the program to end by itself (at most `timeout_ms`).
  int wait_exit(int timeout_ms);
  std::string output() const;  // standard output so far
  std::string errors() const;  // standard error so far
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = -1;
  int status_ = -1;
};

std::string sim_binary();
std::string read_file(const std::string& path);

// The program's path to this host: connect to 127.0.0.1:`port` and write
// `bytes` in one piece, then close. False when the connection fails.
bool send_to(int port, const Bytes& bytes);
// A connection to the port that stays open until closed: -1 on failure.
int connect_to(int port);

// A listening socket on 127.0.0.1 that stands for a client's own socket.
class ClientSocket {
 public:
  ClientSocket();
  ~ClientSocket();
  int port() const { return port_; }
  int listener() const { return fd_; }
  // Accepts one connection and reads one message until the peer closes
  // (IPC header included); empty after `timeout_ms` without a message.
  Bytes receive(int timeout_ms = 5000);
  // Receives until a final response (neither ACKNOWLEDGE nor INTERMEDIATE)
  // arrives or `max` messages were read.
  std::vector<Bytes> receive_until_final(int timeout_ms = 5000, std::size_t max = 50);

 private:
  int fd_ = -1;
  int port_ = -1;
};

// Fields of a received response.
uint8_t options_of(const Bytes& m);
int32_t version_of(const Bytes& m);
STATUS status_of(const Bytes& m);
bool is_final(const Bytes& m);

}  // namespace ssisim_test

#endif
