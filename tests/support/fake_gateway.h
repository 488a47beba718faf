// A fake SSI gateway for tests of the client library.
//
// It listens on every address of this host (the client library sends to the
// host name's address, which need not be 127.0.0.1) on a port the system
// chooses, accepts one
// connection per message (as the IPC layer sends them), reads each message
// until the peer closes, and records its bytes in arrival order. For every
// message a script may return replies; each reply is sent on a connection of
// its own to the return socket named in the message's IPC header, the way
// the real gateway delivers responses, with the gateway's own socket name
// written into the reply's return socket (the rest of its IPC header is sent
// as the script made it).
//
// Everything is bounded: a connection is read for at most 2 seconds and
// 8192 bytes, at most 1000 messages are kept, waits take a timeout, and the
// destructor stops the server thread.
#ifndef TOLMA_TESTS_FAKE_GATEWAY_H
#define TOLMA_TESTS_FAKE_GATEWAY_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolma_test {

using Bytes = std::vector<uint8_t>;

class FakeGateway {
 public:
  // Called on the gateway's thread for every message received; returns the
  // replies to send to the message's return socket, in order.
  using Script = std::function<std::vector<Bytes>(const Bytes& received)>;

  FakeGateway();
  explicit FakeGateway(Script script);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  // Whether the listening socket could be set up.
  bool ok() const { return listen_fd_ >= 0; }
  // The port in decimal, as a socket name of the IPC layer.
  const std::string& socket_name() const { return socket_name_; }
  int port() const { return port_; }
  // Points TOLMA_SSI_SOCKET at this gateway.
  void export_socket_name() const;

  void set_script(Script script);

  size_t message_count() const;
  // A copy of message i (empty when there is none).
  Bytes message(size_t i) const;
  std::vector<Bytes> messages() const;
  // Waits until at least n messages have arrived or the timeout passes;
  // returns whether they arrived.
  bool wait_for_messages(size_t n, int timeout_ms = 5000) const;
  // Number of replies sent so far and how many of them failed to go out.
  size_t replies_sent() const;
  size_t replies_failed() const;
  // Waits until at least n replies were attempted.
  bool wait_for_replies(size_t n, int timeout_ms = 5000) const;

  // Sends a reply to the return socket of received message i now, from this
  // gateway (its socket name in the reply's return socket).
  bool reply(size_t i, const Bytes& reply);

  // The return socket name in a message's IPC header (bytes 16 to 29).
  static std::string return_socket(const Bytes& message);
  // The message with `socket_name` (NUL-padded) as its return socket; a
  // message too short for the field comes back unchanged.
  static Bytes with_return_socket(Bytes message, const std::string& socket_name);
  // Sends one message to 127.0.0.1 at the given decimal port on a
  // connection of its own: connect, write everything, close.
  static bool send_to(const std::string& socket_name, const Bytes& message, int timeout_ms = 2000);

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::string socket_name_;
  Script script_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> messages_;
  size_t replies_sent_ = 0;
  size_t replies_failed_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Builds a message of `size` bytes (at least the 56-byte IPC header), all
// zero but for the byte count at offset 0.
Bytes make_message(size_t size);

// Big-endian field access on a byte vector, for building and checking
// messages. Out-of-range offsets read 0 and write nothing.
uint32_t get_be32(const Bytes& b, size_t offset);
uint16_t get_be16(const Bytes& b, size_t offset);
void put_be32(Bytes& b, size_t offset, uint32_t value);
void put_be16(Bytes& b, size_t offset, uint16_t value);

}  // namespace tolma_test

#endif
