/*
 * Creates, binds and starts a listening socket in one step, giving back the descriptor or -1.
 */
#include "gateway/listener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ssisim {

int listen_tcp(in_addr_t address, int port, int backlog, int& bound_port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(address);
  sin.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof sin;
  // SO_REUSEADDR must precede bind to affect it. getsockname then overwrites sin, which turns a
  // requested port 0 into the real one.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
    // close() may change errno, which the caller reads.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  bound_port = ntohs(sin.sin_port);
  return fd;
}

}  // namespace ssisim
