// An event logger that takes every connection to 127.0.0.1:50001 and reads
// it to its end, for tests of programs that log through the client library:
// without one, every log line waits for the event logger for many seconds
// before it falls back to standard error. Tests that use it carry the
// socket50001 resource lock.
#ifndef TOLMA_TESTS_SUPPORT_EVENT_LOG_SINK_H
#define TOLMA_TESTS_SUPPORT_EVENT_LOG_SINK_H

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "loopback.h"

namespace tolma_test {

class EventLogSink {
 public:
  EventLogSink() {
    fd_ = listen_loopback({.port = 50001, .reuse_address = true}, 5).fd;
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~EventLogSink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  EventLogSink(const EventLogSink&) = delete;
  EventLogSink& operator=(const EventLogSink&) = delete;

  // Whether socket 50001 could be taken.
  bool ok() const { return fd_ >= 0; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char buffer[4096];
      pollfd r{c, POLLIN, 0};
      while (::poll(&r, 1, 1000) == 1 && ::read(c, buffer, sizeof buffer) > 0) {
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tolma_test

#endif
