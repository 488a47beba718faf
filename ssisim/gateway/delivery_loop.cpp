#include "gateway/delivery_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gateway/diagnostic.h"
#include "gateway/server.h"
#include "gateway/wire.h"

namespace ssisim {

uint64_t destination_key(const in_addr& address, uint16_t port) {
  return (static_cast<uint64_t>(ntohl(address.s_addr)) << 16) | port;
}

int ms_until(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now) {
  if (when <= now) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 60000));
}

DeliveryLoop::DeliveryLoop(DeliveryShared& shared, std::size_t descriptor_limit)
    : shared_(shared), delivery_limit_(std::max<std::size_t>(descriptor_limit, 2)) {}

DeliveryLoop::~DeliveryLoop() {
  for (auto& [key, d] : destinations_) {
    close_delivery(d);
    for (const Draining& c : d.draining) close(c.fd);
  }
  close_posted();
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void close_with_reset(int fd) {
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
}

void DeliveryLoop::add_poll_entries(std::vector<pollfd>& fds, int& timeout, Clock::time_point now) {
  slots_.clear();
  auto add = [&](int fd, short events, Slot slot) {
    fds.push_back(pollfd{fd, events, 0});
    slots_.push_back(slot);
  };
  for (auto& [key, d] : destinations_) {
    for (const Draining& c : d.draining) {
      add(c.fd, POLLIN, {true, c.fd, key});
      if (c.shut_at != Clock::time_point::max()) timeout = std::min(timeout, ms_until(c.shut_at, now));
    }
    if (!d.draining.empty()) timeout = std::min(timeout, ms_until(d.draining.front().deadline, now));
    if (d.state == Delivery::idle || d.state == Delivery::window_full) continue;
    timeout = std::min(timeout, ms_until(d.deadline, now));
    if (d.state == Delivery::connecting || d.state == Delivery::writing) add(d.fd, POLLOUT, {false, d.fd, key});
  }
}

void DeliveryLoop::handle_events(const pollfd* fds, std::size_t count) {
  for (std::size_t i = 0; i < count && i < slots_.size(); ++i) {
    if (fds[i].revents == 0) continue;
    const Slot& s = slots_[i];
    auto it = destinations_.find(s.key);
    if (it == destinations_.end()) continue;
    if (s.draining) {
      drain_event(it->second, s.fd);
    } else {
      delivery_event(it->second);
    }
  }
}

void DeliveryLoop::expire(Clock::time_point now) {
  for (auto it = destinations_.begin(); it != destinations_.end();) {
    Destination& d = it->second;
    // Written, but the client is slow to take it: its room goes to the next.
    while (!d.draining.empty() && d.draining.front().deadline <= now) drain_done(d, 0);
    for (Draining& c : d.draining)
      if (c.shut_at <= now) grace_passed(it->first, c);
    if (d.state != Delivery::idle && d.state != Delivery::window_full && d.deadline <= now) delivery_timeout(d);
    if (d.state == Delivery::idle && d.queue.empty() && d.draining.empty() && release(it->first)) {
      it = destinations_.erase(it);
    } else {
      ++it;
    }
  }
}

bool DeliveryLoop::release(uint64_t key) {
  if (wake_[0] < 0) return true;  // nothing is posted to a loop without an inbox
  std::lock_guard<std::mutex> lock(posted_mutex_);
  for (const Posted& p : posted_)
    if (destination_key(p.address, p.port) == key) return false;  // more came meanwhile
  held_.erase(key);
  return true;
}

std::size_t DeliveryLoop::clients_held() const {
  std::lock_guard<std::mutex> lock(posted_mutex_);
  return held_.size();
}

bool DeliveryLoop::holds_posted(uint64_t key) const {
  std::lock_guard<std::mutex> lock(posted_mutex_);
  return held_.count(key) > 0;
}

std::size_t DeliveryLoop::backlog(uint64_t key) const {
  std::lock_guard<std::mutex> lock(posted_mutex_);
  auto it = backlog_.find(key);
  return it != backlog_.end() ? it->second : 0;
}

void DeliveryLoop::settled(const Destination& d, std::size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(posted_mutex_);
  auto it = backlog_.find(destination_key(d.address, d.port));
  if (it == backlog_.end()) return;
  it->second = it->second > count ? it->second - count : 0;
  if (it->second == 0) backlog_.erase(it);
}

std::size_t DeliveryLoop::undelivered() const {
  std::size_t n = 0;
  for (const auto& [key, d] : destinations_) n += d.queue.size();
  std::lock_guard<std::mutex> lock(posted_mutex_);
  return n + posted_.size();
}

bool DeliveryLoop::open_inbox() {
  if (wake_[0] >= 0) return true;
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    wake_[0] = wake_[1] = -1;
    return false;
  }
  return true;
}

void DeliveryLoop::post(const in_addr& address, uint16_t port, Pending pending, bool wake_later) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    first = posted_.empty();
    posted_.push_back(Posted{address, port, std::move(pending)});
    held_.insert(destination_key(address, port));
    ++backlog_[destination_key(address, port)];
  }
  // Only the first of a batch wakes the loop; the loop takes them all.
  if (!first) return;
  if (wake_later) {
    wake_owed_.store(true);
    return;
  }
  char byte = 1;
  ssize_t ignored = write(wake_[1], &byte, 1);  // a full pipe already wakes it
  (void)ignored;
}

void DeliveryLoop::post_forget(const in_addr& address, uint16_t port) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    first = posted_.empty();
    posted_.push_back(Posted{address, port, Pending{}, true});
  }
  if (!first) return;
  char byte = 1;
  ssize_t ignored = write(wake_[1], &byte, 1);
  (void)ignored;
}

void DeliveryLoop::post_close(int fd) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    first = posted_.empty() && closes_.empty();
    closes_.push_back(fd);
  }
  // Nothing waits for a close: the loop is woken at the end of the
  // poster's turn (wake_if_posted).
  if (first) wake_owed_.store(true);
}

std::size_t DeliveryLoop::close_posted() {
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    fds.swap(closes_);
  }
  for (int fd : fds) close_with_reset(fd);
  return fds.size();
}

void DeliveryLoop::wake_if_posted() {
  if (!wake_owed_.exchange(false)) return;
  char byte = 1;
  ssize_t ignored = write(wake_[1], &byte, 1);
  (void)ignored;
}

void DeliveryLoop::stop() {
  stopping_.store(true);
  char byte = 1;
  if (wake_[1] >= 0) {
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }
}

void DeliveryLoop::take_posted() {
  char sink[64];
  while (read(wake_[0], sink, sizeof sink) > 0) {
  }
  std::vector<Posted> batch;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    batch.swap(posted_);
  }
  for (Posted& p : batch) {
    if (p.forget) {
      forget(destination_key(p.address, p.port));
    } else {
      queue_response(p.address, p.port, std::move(p.pending));
    }
  }
  // The responses are on their way first.
  close_posted();
}

void DeliveryLoop::run() {
  std::vector<pollfd> fds;
  while (!stopping_.load()) {
    fds.clear();
    fds.push_back(pollfd{wake_[0], POLLIN, 0});
    int timeout = 60000;
    add_poll_entries(fds, timeout, Clock::now());
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) {
      diagnostic("poll failed: %s", std::strerror(errno));
      break;
    }
    if (n > 0) handle_events(fds.data() + 1, fds.size() - 1);
    // New responses after the events of the entries polled, which stay
    // those of the connections that were open.
    if (fds[0].revents != 0) take_posted();
    expire(Clock::now());
  }
}

void DeliveryLoop::enqueue(const in_addr& address, uint16_t port, Pending pending) {
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    ++backlog_[destination_key(address, port)];
  }
  queue_response(address, port, std::move(pending));
}

void DeliveryLoop::queue_response(const in_addr& address, uint16_t port, Pending pending) {
  Destination& d = destinations_[destination_key(address, port)];
  d.address = address;
  d.port = port;
  // Never dropped for the length of the queue: the server holds a client's
  // next requests while its backlog is long (Server::hold_request).
  d.queue.push_back(std::move(pending));
  if (d.state == Delivery::idle) start_delivery(d);
}

void DeliveryLoop::start_delivery(Destination& d) {
  while (!d.queue.empty()) {
    if (d.draining.size() >= DELIVERY_WINDOW) {
      d.state = Delivery::window_full;  // until a client's close makes room
      return;
    }
    d.state = Delivery::idle;
    Pending& head = d.queue.front();
    auto count = static_cast<uint32_t>(IPC_HEADER_SIZE + head.message.size());
    const uint32_t seq_num = shared_.seq_num.fetch_add(1, std::memory_order_relaxed) + 1;
    IPC_HEADER ipc = make_ipc_header(count, seq_num, shared_.own_socket, shared_.pid);
    d.wire.resize(count);
    std::memcpy(d.wire.data(), &ipc, sizeof ipc);
    std::memcpy(d.wire.data() + IPC_HEADER_SIZE, head.message.data(), head.message.size());
    if (head.cut_after > 0 && head.cut_after < d.wire.size()) d.wire.resize(head.cut_after);
    d.written = 0;
    head.trace.seq_num = seq_num;

    if (active_deliveries_ >= delivery_limit_ && !reclaim_draining()) {
      // Every descriptor for deliveries is busy: try again shortly, without
      // counting an attempt.
      d.state = Delivery::waiting;
      d.deadline = Clock::now() + std::chrono::milliseconds(50);
      return;
    }
    d.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.fd >= 0) ++active_deliveries_;
    if (d.fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      d.state = Delivery::waiting;
      d.deadline = Clock::now() + std::chrono::milliseconds(50);
      // The connections read whole that this loop is to close go first.
      if (close_posted() == 0 && !reclaim_draining() && shared_.make_room) shared_.make_room();
      return;
    }
    if (d.fd < 0) {
      delivery_failed(d, "socket", errno);
      return;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr = d.address;
    sin.sin_port = htons(d.port);
    d.deadline = Clock::now() + std::chrono::milliseconds(shared_.options->connect_timeout_ms);
    if (connect(d.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0) {
      d.state = Delivery::writing;
    } else if (errno == EINPROGRESS || errno == EINTR) {
      d.state = Delivery::connecting;
    } else {
      delivery_failed(d, "connect", errno);
      return;
    }
    // Over loopback the connection is made by the time connect returns: the
    // write is tried at once rather than a turn of the loop later. One still
    // being made waits for POLLOUT.
    write_head(d);
    return;
  }
  d.state = Delivery::idle;
}

void DeliveryLoop::delivery_event(Destination& d) {
  if (d.state == Delivery::connecting) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
      delivery_failed(d, "connect", error);
      return;
    }
    d.state = Delivery::writing;
  }
  if (d.state == Delivery::writing) write_head(d);
}

void DeliveryLoop::write_head(Destination& d) {
  // With a trace or a capture file, the bytes leave and the message is
  // recorded under the recording lock: a client that answers the message at
  // once cannot get its next request into the files before it.
  std::unique_lock<std::mutex> recording(shared_.record_mutex, std::defer_lock);
  if (shared_.trace->is_open() || shared_.pcap->is_open()) recording.lock();
  const std::size_t slow_piece = d.queue.front().slow_piece;
  while (d.written < d.wire.size()) {
    std::size_t piece = d.wire.size() - d.written;
    if (slow_piece > 0) piece = std::min(piece, slow_piece);
    ssize_t w = send(d.fd, d.wire.data() + d.written, piece, MSG_NOSIGNAL);
    if (w < 0) {
      // A connection still being made takes no bytes yet.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      const int error = errno;
      if (recording.owns_lock()) recording.unlock();
      delivery_failed(d, d.state == Delivery::connecting ? "connect" : "write", error);
      return;
    }
    d.state = Delivery::writing;
    d.written += static_cast<std::size_t>(w);
    if (slow_piece > 0 && d.written < d.wire.size()) {
      d.state = Delivery::pausing;
      d.deadline = Clock::now() + std::chrono::milliseconds(d.queue.front().slow_pause_ms);
      return;
    }
  }
  delivery_written(d, recording);
}

void DeliveryLoop::delivery_written(Destination& d, std::unique_lock<std::mutex>& recording) {
  Pending& head = d.queue.front();
  shared_.trace->record(Direction::to_client, head.trace, head.message.data(), head.message.size());
  if (shared_.pcap->is_open()) {
    sockaddr_in local{};
    socklen_t local_len = sizeof local;
    getsockname(d.fd, reinterpret_cast<sockaddr*>(&local), &local_len);
    std::vector<uint8_t> captured = d.wire;
    blank_packet_password(captured.data(), captured.size());
    shared_.pcap->record(PcapEndpoint{local.sin_addr, ntohs(local.sin_port)}, PcapEndpoint{d.address, d.port},
                         captured.data(), captured.size());
  }
  if (recording.owns_lock()) recording.unlock();
  // The client reads the message and closes. Until it has, the connection
  // may still wait in its backlog: it stays open and counts against the
  // window, while the next response's connection is already being made.
  // Each is made once the one before is written, so the client takes them
  // off its backlog in order. The client closes first, and so keeps the
  // TIME_WAIT, unless it reads to our end of the connection.
  const Clock::time_point now = Clock::now();
  Draining c{d.fd, now + std::chrono::milliseconds(shared_.options->close_timeout_ms), ++drain_serial_};
  if (shut_at_once(destination_key(d.address, d.port))) {
    shutdown(d.fd, SHUT_WR);
  } else {
    c.shut_at = now + std::chrono::milliseconds(shared_.options->peer_close_grace_ms);
  }
  d.draining.push_back(c);
  draining_order_.emplace_back(destination_key(d.address, d.port), c.serial);
  d.fd = -1;
  d.queue.pop_front();
  settled(d, 1);
  d.attempts = 0;
  start_delivery(d);
}

void DeliveryLoop::drain_event(Destination& d, int fd) {
  auto c = std::find_if(d.draining.begin(), d.draining.end(), [fd](const Draining& x) { return x.fd == fd; });
  if (c == d.draining.end()) return;
  char sink[256];
  ssize_t r = recv(fd, sink, sizeof sink, 0);
  if (r > 0 || (r < 0 && (errno == EAGAIN || errno == EINTR))) return;
  // Closed before our end came: the client closes by itself.
  if (c->shut_at != Clock::time_point::max()) reads_to_end_.erase(destination_key(d.address, d.port));
  drain_done(d, static_cast<std::size_t>(c - d.draining.begin()));
}

bool DeliveryLoop::shut_at_once(uint64_t key) {
  if (shared_.options->peer_close_grace_ms <= 0) return true;
  auto it = reads_to_end_.find(key);
  if (it == reads_to_end_.end()) return false;
  if (it->second.left == 0) return false;  // its grace again
  --it->second.left;
  return true;
}

void DeliveryLoop::grace_passed(uint64_t key, Draining& c) {
  shutdown(c.fd, SHUT_WR);
  c.shut_at = Clock::time_point::max();
  auto it = reads_to_end_.find(key);
  if (it == reads_to_end_.end()) {
    if (reads_to_end_.size() >= MAX_READS_TO_END) reads_to_end_.clear();  // learnt again
    reads_to_end_.emplace(key, ReadsToEnd{FIRST_GRACE_INTERVAL, FIRST_GRACE_INTERVAL});
    return;
  }
  // Not used again: tried less often (once for the responses that had
  // this grace together).
  if (it->second.left > 0) return;
  it->second.interval = std::min(it->second.interval * 2, LONGEST_GRACE_INTERVAL);
  it->second.left = it->second.interval;
}

void DeliveryLoop::close_draining(Destination& d, std::size_t index) {
  close(d.draining[index].fd);
  if (active_deliveries_ > 0) --active_deliveries_;
  d.draining.erase(d.draining.begin() + static_cast<std::ptrdiff_t>(index));
}

void DeliveryLoop::drain_done(Destination& d, std::size_t index) {
  close_draining(d, index);
  // Clients mostly close in the order they were written to: the turns of
  // connections already closed leave the front of the reclaim order here.
  while (!draining_order_.empty()) {
    auto [key, serial] = draining_order_.front();
    auto it = destinations_.find(key);
    if (it != destinations_.end() && std::any_of(it->second.draining.begin(), it->second.draining.end(),
                                                 [serial = serial](const Draining& x) { return x.serial == serial; }))
      break;
    draining_order_.pop_front();
  }
  if (d.state == Delivery::window_full) start_delivery(d);
}

void DeliveryLoop::delivery_timeout(Destination& d) {
  switch (d.state) {
    case Delivery::waiting: start_delivery(d); break;
    case Delivery::pausing:  // a slow write: the next piece
      d.state = Delivery::writing;
      d.deadline = Clock::now() + std::chrono::milliseconds(shared_.options->connect_timeout_ms);
      delivery_event(d);
      break;
    case Delivery::connecting:
    case Delivery::writing: delivery_failed(d, "deliver", ETIMEDOUT); break;
    case Delivery::idle:
    case Delivery::window_full: break;
  }
}

void DeliveryLoop::delivery_failed(Destination& d, const char* what, int error) {
  close_delivery(d);
  if (error == ECONNREFUSED) {
    // Nobody listens on the return socket: the client is gone. What waits
    // for it must not reach whichever process binds that port next.
    const std::size_t dropped = d.queue.size();
    d.queue.clear();
    settled(d, dropped);
    d.attempts = 0;
    d.state = Delivery::idle;
    if (shared_.client_gone) shared_.client_gone(d.address, d.port, dropped);
    return;
  }
  ++d.attempts;
  if (d.attempts < shared_.options->delivery_attempts) {
    d.state = Delivery::waiting;
    d.deadline = Clock::now() + std::chrono::milliseconds(shared_.options->retry_delay_ms);
    return;
  }
  diagnostic("response dropped after %d attempts: %s to socket %u failed: %s", d.attempts, what,
             static_cast<unsigned>(d.port), std::strerror(error));
  d.queue.pop_front();
  settled(d, 1);
  d.attempts = 0;
  start_delivery(d);
}

std::size_t DeliveryLoop::forget(uint64_t key) {
  auto it = destinations_.find(key);
  if (it == destinations_.end()) return 0;
  Destination& d = it->second;
  // Written connections stay: they went to the earlier owner's socket.
  close_delivery(d);
  const std::size_t dropped = d.queue.size();
  d.queue.clear();
  settled(d, dropped);
  d.attempts = 0;
  return dropped;
}

void DeliveryLoop::close_delivery(Destination& d) {
  if (d.fd >= 0) {
    close(d.fd);
    if (active_deliveries_ > 0) --active_deliveries_;
  }
  d.fd = -1;
  d.state = Delivery::idle;
}

bool DeliveryLoop::reclaim_draining() {
  while (!draining_order_.empty()) {
    auto [key, serial] = draining_order_.front();
    draining_order_.pop_front();
    auto it = destinations_.find(key);
    if (it == destinations_.end()) continue;
    Destination& d = it->second;
    auto c = std::find_if(d.draining.begin(), d.draining.end(),
                          [serial = serial](const Draining& x) { return x.serial == serial; });
    if (c == d.draining.end()) continue;
    // The message is written; the client reads it from its own buffer. A
    // response that waited for this room leaves on the next turn of the loop.
    close_draining(d, static_cast<std::size_t>(c - d.draining.begin()));
    if (d.state == Delivery::window_full) {
      d.state = Delivery::waiting;
      d.deadline = Clock::now();
    }
    return true;
  }
  return false;
}

}  // namespace ssisim
