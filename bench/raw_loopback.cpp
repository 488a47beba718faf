#include "raw_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int listen_loopback(uint16_t* port, int backlog, bool share_port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (share_port && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(*port);
  socklen_t len = sizeof sin;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(sin.sin_port);
  return fd;
}

bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, WAIT_MS) == 1;
}

bool send_message(uint16_t port, const uint8_t* bytes, size_t size) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
  size_t done = 0;
  while (ok && done < size) {
    ssize_t w = write(fd, bytes + done, size - done);
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  close(fd);
  return ok;
}

bool receive_message(int listener, uint8_t* buffer, size_t size) {
  if (!wait_for(listener, POLLIN)) return false;
  int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) return false;
  size_t got = 0;
  bool ok = true;
  while (got < size) {
    if (!wait_for(fd, POLLIN)) {
      ok = false;
      break;
    }
    ssize_t r = read(fd, buffer + got, size - got);
    if (r <= 0) {
      ok = r == 0 && got == size;
      break;
    }
    got += static_cast<size_t>(r);
  }
  close(fd);
  return ok && got == size;
}

void print_row(const char* section, const char* label, double value, const char* unit, const std::string& note) {
  std::printf("ROW\t%s\t%s\t%.0f\t%s\t%s\n", section, label, value, unit, note.c_str());
  std::fflush(stdout);
}

}  // namespace bench
