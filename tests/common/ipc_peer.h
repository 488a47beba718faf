// Loopback peers for the IPC tests: a listener that plays the receiver of
// our messages, and writers that connect to the process's own socket.
#ifndef TOLMA_TESTS_COMMON_IPC_PEER_H
#define TOLMA_TESTS_COMMON_IPC_PEER_H

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

// A listening socket on every address of this host, as a peer of the
// library listens: messages go to the host name's address, which need not
// be 127.0.0.1. Port 0 lets the system choose.
class Listener {
 public:
  explicit Listener(uint16_t port = 0) {
    tolma_test::LoopbackSocket s = tolma_test::listen_loopback({.port = port, .reuse_address = true}, 16);
    fd_ = s.fd;
    if (fd_ >= 0) name_ = std::to_string(s.port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  const char* name() const { return name_.c_str(); }

  // Accepts one connection within `ms` and reads until the peer closes.
  // Returns false when nobody connected in time.
  bool receive(std::vector<unsigned char>& out, int ms = 3000) {
    out.clear();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return false;
    unsigned char buf[8192];
    for (;;) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, ms) != 1) break;
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    close(c);
    return true;
  }
  // Like receive, but skips messages that other processes send to the same
  // fixed socket: only a message whose return process id is ours counts.
  bool receive_own(std::vector<unsigned char>& out, int ms = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !receive(out, static_cast<int>(left))) return false;
      if (out.size() >= 36 && ((uint32_t{out[32]} << 24) | (uint32_t{out[33]} << 16) | (uint32_t{out[34]} << 8) |
                               uint32_t{out[35]}) == static_cast<uint32_t>(getpid()))
        return true;
    }
  }
  // Whether a connection is waiting, without taking it.
  bool pending(int ms = 0) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }

 private:
  int fd_ = -1;
  std::string name_;
};

// A port on which nothing listens: bound once by the system, then released.
inline std::string unused_port() { return std::to_string(tolma_test::unused_loopback_port()); }

inline int connect_loopback(const char* port) { return tolma_test::connect_loopback(std::stoi(port)); }

// Connects to `port`, writes `bytes` in pieces of `piece` bytes with a short
// pause between them, and closes.
inline void write_in_pieces(const char* port, std::vector<unsigned char> bytes, size_t piece) {
  int fd = connect_loopback(port);
  if (fd < 0) return;
  for (size_t off = 0; off < bytes.size(); off += piece) {
    size_t n = std::min(piece, bytes.size() - off);
    if (send(fd, bytes.data() + off, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
}

inline uint32_t be32_at(const std::vector<unsigned char>& v, size_t off) {
  return (uint32_t{v[off]} << 24) | (uint32_t{v[off + 1]} << 16) | (uint32_t{v[off + 2]} << 8) | uint32_t{v[off + 3]};
}
inline uint16_t be16_at(const std::vector<unsigned char>& v, size_t off) {
  return static_cast<uint16_t>((v[off] << 8) | v[off + 1]);
}

// A message of `count` bytes whose header says `said` bytes and whose body
// bytes count up from 1.
inline std::vector<unsigned char> message_bytes(size_t count, uint32_t said) {
  std::vector<unsigned char> m(count, 0);
  for (size_t i = 56; i < count; ++i) m[i] = static_cast<unsigned char>(i);
  if (count >= 4) {
    m[0] = static_cast<unsigned char>(said >> 24);
    m[1] = static_cast<unsigned char>(said >> 16);
    m[2] = static_cast<unsigned char>(said >> 8);
    m[3] = static_cast<unsigned char>(said);
  }
  return m;
}

#endif
