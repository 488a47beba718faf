/*
 * Plays the receiving end of the IPC connections over TCP. One thread accepts a connection, reads
 * it to its end, stores the bytes and sends what the script returns before it accepts the next
 * one. Stored messages, script, counters and stop flag are shared with the test's thread under one
 * mutex, and one condition variable announces new messages and reply attempts. The listening
 * socket is set up before the thread starts and closed after it is joined, so the thread uses the
 * descriptor and the socket name without the lock.
 */
#include "fake_gateway.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "loopback.h"

namespace tolma_test {

namespace {

constexpr size_t kMaxMessages = 1000;
constexpr size_t kMaxMessageBytes = 8192;
constexpr int kReadTimeoutMs = 2000;

// Closes its descriptor on every return path, of which send_to has many. Copying is deleted
// because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Taken from the steady clock, so a change of the system time cannot stretch or cut a deadline.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FakeGateway::FakeGateway() : FakeGateway(Script{}) {}

FakeGateway::FakeGateway(Script script) : script_(std::move(script)) {
  // Every address: wherever the library sends, the host name's address.
  LoopbackSocket listener = listen_loopback({.reuse_address = true}, 16);
  if (listener.fd < 0) return;
  listen_fd_ = listener.fd;
  port_ = listener.port;
  socket_name_ = std::to_string(port_);
  // Started last, since serve() reads the fields set above. When listening failed no thread
  // exists, and the destructor skips both the join and the close.
  thread_ = std::thread([this] { serve(); });
}

FakeGateway::~FakeGateway() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // Joined without the mutex, which serve() needs to see stop_; holding it here would deadlock.
  // The close comes after the join so that the thread never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void FakeGateway::export_socket_name() const { ::setenv("TOLMA_SSI_SOCKET", socket_name_.c_str(), 1); }

void FakeGateway::set_script(Script script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

size_t FakeGateway::message_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

Bytes FakeGateway::message(size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i < messages_.size() ? messages_[i] : Bytes{};
}

std::vector<Bytes> FakeGateway::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool FakeGateway::wait_for_messages(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before the first wait, so messages that arrived before the call count
  // too.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return messages_.size() >= n; });
}

size_t FakeGateway::replies_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return replies_sent_;
}

size_t FakeGateway::replies_failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return replies_failed_;
}

bool FakeGateway::wait_for_replies(size_t n, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return replies_sent_ >= n; });
}

bool FakeGateway::reply(size_t i, const Bytes& reply) {
  Bytes received = message(i);
  if (received.empty()) return false;
  // Sent without the lock, because send_to can wait for seconds and serve() needs the mutex
  // meanwhile. A failed attempt raises both counters, so wait_for_replies also wakes for it.
  bool sent = send_to(return_socket(received), with_return_socket(reply, socket_name_));
  std::lock_guard<std::mutex> lock(mutex_);
  ++replies_sent_;
  if (!sent) ++replies_failed_;
  changed_.notify_all();
  return sent;
}

void FakeGateway::serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    pollfd p{listen_fd_, POLLIN, 0};
    // The short timeout bounds how long an idle thread takes to notice stop_: about 50 ms.
    int n = ::poll(&p, 1, 50);
    if (n <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    handle(fd);
  }
}

void FakeGateway::handle(int raw_fd) {
  Bytes received;
  {
    // This block ends the connection before the script runs, so the peer is not kept open while
    // replies go out.
    Fd fd(raw_fd);
    uint8_t chunk[1024];
    // One deadline covers the whole connection: a peer that trickles single bytes gets no extra
    // time, as each poll waits only for what is left.
    long long deadline = now_ms() + kReadTimeoutMs;
    while (received.size() < kMaxMessageBytes) {
      long long left = deadline - now_ms();
      if (left <= 0) break;
      pollfd p{fd.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      // Keeps the size cap exact: with 7900 bytes received, the next read asks for 292, not 1024.
      size_t room = std::min(sizeof chunk, kMaxMessageBytes - received.size());
      ssize_t got = ::read(fd.get(), chunk, room);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      received.insert(received.end(), chunk, chunk + got);
    }
  }
  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Past the cap a message is no longer stored, but the script still answers it.
    if (messages_.size() < kMaxMessages) messages_.push_back(received);
    // Copied so that the script runs without the lock and may itself call set_script() or
    // message_count() without deadlock.
    script = script_;
    changed_.notify_all();
  }
  if (!script) return;
  std::vector<Bytes> replies = script(received);
  std::string to = return_socket(received);
  for (const Bytes& r : replies) {
    bool sent = send_to(to, with_return_socket(r, socket_name_));
    std::lock_guard<std::mutex> lock(mutex_);
    ++replies_sent_;
    if (!sent) ++replies_failed_;
    changed_.notify_all();
  }
}

std::string FakeGateway::return_socket(const Bytes& message) {
  std::string name;
  // The name ends at the first NUL or after 14 bytes. A message of 16 bytes or fewer gives an
  // empty name, which send_to refuses.
  for (size_t i = 16; i < 30 && i < message.size() && message[i] != 0; ++i)
    name.push_back(static_cast<char>(message[i]));
  return name;
}

Bytes FakeGateway::with_return_socket(Bytes message, const std::string& socket_name) {
  constexpr size_t at = 16;
  constexpr size_t size = 14;
  if (message.size() < at + size) return message;
  // Overwrites the whole field: a five-digit port fills bytes 16 to 20 and NULs fill 21 to 29, so
  // nothing of an older name remains.
  for (size_t i = 0; i < size; ++i) message[at + i] = i < socket_name.size() ? static_cast<uint8_t>(socket_name[i]) : 0;
  return message;
}

bool FakeGateway::send_to(const std::string& socket_name, const Bytes& message, int timeout_ms) {
  char* end = nullptr;
  long port = std::strtol(socket_name.c_str(), &end, 10);
  if (socket_name.empty() || *end != '\0' || port <= 0 || port > 65535) return false;
  // A socket of its own, not connect_loopback's blocking one: the connect,
  // like every write after it, gives up after `timeout_ms`.
  Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
  if (fd.get() < 0) return false;
  sockaddr_in addr = loopback_address(static_cast<int>(port));
  int flags = ::fcntl(fd.get(), F_GETFL, 0);
  ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    int err = 0;
    socklen_t len = sizeof err;
    // Writability only says that the connect has finished; SO_ERROR says whether it succeeded.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
  }
  size_t done = 0;
  long long deadline = now_ms() + timeout_ms;
  while (done < message.size()) {
    long long left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and could end the test
    // program. A send may take only part of the bytes, hence the loop over done.
    ssize_t n = ::send(fd.get(), message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

Bytes make_message(size_t size) {
  if (size < 56) size = 56;
  Bytes b(size, 0);
  put_be32(b, 0, static_cast<uint32_t>(size));
  return b;
}

uint32_t get_be32(const Bytes& b, size_t offset) {
  if (offset + 4 > b.size()) return 0;
  return (uint32_t{b[offset]} << 24) | (uint32_t{b[offset + 1]} << 16) | (uint32_t{b[offset + 2]} << 8) |
         uint32_t{b[offset + 3]};
}

uint16_t get_be16(const Bytes& b, size_t offset) {
  if (offset + 2 > b.size()) return 0;
  return static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]);
}

void put_be32(Bytes& b, size_t offset, uint32_t value) {
  if (offset + 4 > b.size()) return;
  // Fills from the last byte backwards, low byte first: 60 becomes 00 00 00 3C.
  for (int i = 3; i >= 0; --i) {
    b[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

void put_be16(Bytes& b, size_t offset, uint16_t value) {
  if (offset + 2 > b.size()) return;
  b[offset] = static_cast<uint8_t>(value >> 8);
  b[offset + 1] = static_cast<uint8_t>(value);
}

}  // namespace tolma_test
