#include "sim_process.h"

#include "loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace ssisim_test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would take that as waiting without end.
int ms_left(Clock::time_point end) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

int connect_to(int port) { return tolma_test::connect_loopback(port); }

bool send_to(int port, const Bytes& bytes) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The simulator may close first; without MSG_NOSIGNAL the SIGPIPE would kill the test program.
    ssize_t w = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  close(fd);
  return done == bytes.size();
}

ClientSocket::ClientSocket() {
  tolma_test::LoopbackSocket s = tolma_test::listen_loopback({}, 5);
  fd_ = s.fd;
  port_ = s.port;
}

ClientSocket::~ClientSocket() {
  if (fd_ >= 0) close(fd_);
}

Bytes ClientSocket::receive(int timeout_ms) {
  // One deadline covers the accept and the reads; a message cut off by it is returned as far as it
  // came.
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms_left(end)) != 1) return {};
  int c = accept(fd_, nullptr, nullptr);
  if (c < 0) return {};
  Bytes out;
  uint8_t piece[4096];
  for (;;) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, ms_left(end)) != 1) break;
    ssize_t r = read(c, piece, sizeof piece);
    if (r <= 0) break;
    out.insert(out.end(), piece, piece + r);
    // The message is complete when its byte count is in.
    if (out.size() >= 4 && out.size() >= load_be32(out.data())) break;
  }
  close(c);
  return out;
}

std::vector<Bytes> ClientSocket::receive_until_final(int timeout_ms, std::size_t max) {
  std::vector<Bytes> out;
  while (out.size() < max) {
    Bytes m = receive(timeout_ms);
    if (m.empty()) break;
    out.push_back(m);
    if (is_final(m)) break;
  }
  return out;
}

uint8_t options_of(const Bytes& m) {
  return m.size() > 64 ? m[IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, message_options)] : 0;
}
int32_t version_of(const Bytes& m) { return m.size() >= 72 ? static_cast<int32_t>(load_be32(m.data() + 68)) : -1; }
STATUS status_of(const Bytes& m) {
  return m.size() >= 228 ? static_cast<STATUS>(load_be32(m.data() + 224)) : static_cast<STATUS>(-1);
}
bool is_final(const Bytes& m) { return (options_of(m) & (ACKNOWLEDGE | INTERMEDIATE)) == 0; }

}  // namespace ssisim_test
