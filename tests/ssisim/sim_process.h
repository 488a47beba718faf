// Talking to the ssisim program a test runs (SimProcess): loopback
// connections to its SSI port, and a client socket that plays the client's
// return socket and collects the responses.
#ifndef SSISIM_TESTS_SIM_PROCESS_H
#define SSISIM_TESTS_SIM_PROCESS_H

#include <string>
#include <vector>

#include "packets.h"
#include "test_process.h"

namespace ssisim_test {

// The simulator process, its directory and files come from the shared test support.
using tolma_test::read_file;
using tolma_test::SimProcess;
using tolma_test::TempDir;

// The program's path to this host: connect to 127.0.0.1:`port` and write
// `bytes` in one piece, then close. False when the connection fails.
bool send_to(int port, const Bytes& bytes);
// A connection to the port that stays open until closed: -1 on failure.
int connect_to(int port);

// A listening socket on every address that stands for a client's own socket.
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
