// Plain TCP sockets on this host for tests, benchmarks and fuzz targets that
// play a peer of the client library or of the simulated gateway: listeners
// standing for a gateway, an event logger or a return socket, and
// connections to them. Listeners bind every address of this host unless
// told otherwise: the client library sends to the address of the host
// name, which is 127.0.1.1 on a Debian machine and may be an interface's
// address, so a listener on 127.0.0.1 alone would refuse it there and only
// there. Connections go to 127.0.0.1, which every listener here takes.
// Header only and POSIX only, so that programs outside the test suite can
// use it without the test support library.
#ifndef TOLMA_TESTS_SUPPORT_LOOPBACK_H
#define TOLMA_TESTS_SUPPORT_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tolma_test {

// A socket and the port it is bound to; fd -1 and port 0 when it could not
// be set up (errno says why).
struct LoopbackSocket {
  int fd = -1;
  int port = 0;
};

// Where and how a socket is bound.
struct Bind {
  int port = 0;                // 0: one the system chooses
  bool loopback_only = false;  // 127.0.0.1 alone, not every address: only for a
                               // test about a peer that must not be reached
                               // elsewhere; never for a peer of the library
  bool reuse_address = false;  // SO_REUSEADDR, to take a port just given back
  bool share_port = false;     // SO_REUSEPORT: other sockets bound with it may
                               // listen on the same port and share its connections
};

// The address of `port` on 127.0.0.1.
inline sockaddr_in loopback_address(int port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

// The local port of a bound or connected socket, 0 when it has none.
inline int local_port(int fd) {
  sockaddr_in at{};
  socklen_t length = sizeof at;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) return 0;
  return ntohs(at.sin_port);
}

namespace loopback_detail {
inline LoopbackSocket fail(int fd) {
  int saved = errno;
  if (fd >= 0) ::close(fd);
  errno = saved;
  return {};
}
}  // namespace loopback_detail

// A socket bound as `how` says and not listening: connections to it are
// refused until the caller listens on it.
inline LoopbackSocket bind_loopback(Bind how = {}) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  if (how.reuse_address) {
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  if (how.share_port) {
    int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) return loopback_detail::fail(fd);
  }
  sockaddr_in at = loopback_address(how.port);
  if (!how.loopback_only) at.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return loopback_detail::fail(fd);
  int port = local_port(fd);
  if (port == 0) return loopback_detail::fail(fd);
  return {fd, port};
}

// A socket bound as `how` says and listening with room for `backlog`
// connections nobody has accepted yet.
inline LoopbackSocket listen_loopback(Bind how = {}, int backlog = 16) {
  LoopbackSocket s = bind_loopback(how);
  if (s.fd >= 0 && ::listen(s.fd, backlog) != 0) return loopback_detail::fail(s.fd);
  return s;
}

// A connected socket to `port` on 127.0.0.1, or -1 when nobody accepts.
inline int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in to = loopback_address(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    loopback_detail::fail(fd);
    return -1;
  }
  return fd;
}

// A port on which nothing listens: bound once by the system, then
// released. 0 when no port could be had.
inline int unused_loopback_port(Bind how = {}) {
  LoopbackSocket s = bind_loopback(how);
  if (s.fd >= 0) ::close(s.fd);
  return s.port;
}

}  // namespace tolma_test

#endif
