/*
 * Carries one message per TCP connection: the sender connects, writes and closes, and the receiver
 * accepts, reads a size known beforehand and closes. Both directions report failure as false and
 * close the connection they opened.
 */
#include "raw_loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "loopback.h"

namespace bench {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  // A timeout gives 0 and an error or interrupting signal -1, so both count as no event.
  return poll(&p, 1, WAIT_MS) == 1;
}

bool send_message(uint16_t port, const uint8_t* bytes, size_t size) {
  int fd = tolma_test::connect_loopback(port);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < size) {
    // A write may take only part of the bytes; the next one continues at done.
    ssize_t w = write(fd, bytes + done, size - done);
    if (w <= 0)
      ok = false;
    else
      done += static_cast<size_t>(w);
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
    // The limit applies to each read, not to the whole message.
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
