#include "http/front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "gateway/listener.h"
#include "http/request_extent.h"

namespace ssisim {

namespace {

// Connections taken in one turn of the loop, so that those already open are
// read in between.
constexpr int ACCEPTS_PER_TURN = 8;
// Connections waiting to be taken.
constexpr int LISTEN_BACKLOG = 64;
// How long the listener rests when the process is out of descriptors.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
// The memory of the answers goes back to the system once no answer has been
// written for this long, and at most this often while answers keep coming.
constexpr std::chrono::milliseconds QUIET_BEFORE_TRIM{250};
constexpr std::chrono::milliseconds TRIM_INTERVAL{1000};

int st_ms_until(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(
      std::min<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1, 60000));
}

const char* st_reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

std::string st_refusal(int status) {
  const std::string text = std::string(st_reason(status)) + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + st_reason(status) +
         "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\n\r\n" + text;
}

}  // namespace

std::size_t http_connection_share(std::size_t descriptor_limit) {
  return std::clamp<std::size_t>(descriptor_limit / 16, 4, 64);
}

HttpFront::HttpFront(HttpHandler handler, HttpFrontLimits limits) : handler_(std::move(handler)), limits_(limits) {}

HttpFront::~HttpFront() {
  stop();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

int HttpFront::listen(int port) {
  int bound_port = -1;
  listen_fd_ = listen_tcp(INADDR_LOOPBACK, port, LISTEN_BACKLOG, bound_port);
  return listen_fd_ < 0 ? -1 : bound_port;
}

bool HttpFront::start() {
  if (listen_fd_ < 0 || pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  for (int i = 0; i < std::max(1, limits_.workers); ++i) workers_.emplace_back([this] { work(); });
  loop_ = std::thread([this] { run(); });
  return true;
}

void HttpFront::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  if (wake_[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }
  if (loop_.joinable()) loop_.join();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  for (auto& [id, c] : connections_) close(c.fd);
  connections_.clear();
}

void HttpFront::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Done done{job.id, std::string(), job.close};
    if (!handler_(job.request, job.peer, done.answer, done.close)) done.close = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(done));
    }
    char byte = 1;
    ssize_t ignored = write(wake_[1], &byte, 1);  // a full pipe already wakes the loop
    (void)ignored;
  }
}

void HttpFront::run() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;  // the connection of each entry after the first two
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    Clock::time_point now = Clock::now();
    int timeout = 60000;
    fds.clear();
    ids.clear();
    fds.push_back(pollfd{wake_[0], POLLIN, 0});
    // New peers wait in the backlog while every place holds a request in
    // hand; else each new one takes a free place or one that waits.
    const bool room = connections_.size() < limits_.connections ||
                      std::any_of(connections_.begin(), connections_.end(),
                                  [](const auto& entry) { return entry.second.state == State::reading; });
    if (accept_paused_until_ > now) timeout = st_ms_until(accept_paused_until_, now);
    if (trim_due_) timeout = std::min(timeout, st_ms_until(last_answer_ + QUIET_BEFORE_TRIM, now));
    fds.push_back(pollfd{room && accept_paused_until_ <= now ? listen_fd_ : -1, POLLIN, 0});
    for (auto& [id, c] : connections_) {
      if (c.state == State::working) continue;
      fds.push_back(pollfd{c.fd, static_cast<short>(c.state == State::reading ? POLLIN : POLLOUT), 0});
      ids.push_back(id);
      timeout = std::min(timeout, st_ms_until(c.deadline, now));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) {
      char sink[64];
      while (read(wake_[0], sink, sizeof sink) > 0) {
      }
      take_done();
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (fds[i + 2].revents == 0) continue;
      auto it = connections_.find(ids[i]);
      if (it == connections_.end()) continue;
      if (it->second.state == State::reading) {
        read_from(it->second);
      } else if (it->second.state == State::writing) {
        write_to(it->second);
      }
    }
    sweep();
    if (fds[1].revents != 0) accept_some();
    // Requests that do not come in time, answers that are not taken in time.
    now = Clock::now();
    for (auto& [id, c] : connections_) {
      if (c.state != State::working && c.deadline <= now) {
        close(c.fd);
        c.fd = -1;
      }
    }
    sweep();
    give_back_memory(now);
  }
}

// A document is built on a worker from what the event loop's thread took,
// and freed on a third thread: the allocator keeps such memory in the heaps
// of the threads that allocated it, free but resident, and the simulator
// would keep the size of the largest reads it ever served. Handing it back
// costs a walk over the free memory of every heap, so it waits for a quiet
// moment (or a second's worth of answers).
void HttpFront::give_back_memory(Clock::time_point now) {
  if (!trim_due_) return;
  if (now - last_answer_ < QUIET_BEFORE_TRIM && now - last_trim_ < TRIM_INTERVAL) return;
  malloc_trim(0);
  trim_due_ = false;
  last_trim_ = now;
}

void HttpFront::sweep() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->second.fd < 0) {
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpFront::accept_some() {
  for (int i = 0; i < ACCEPTS_PER_TURN; ++i) {
    if (connections_.size() >= limits_.connections && !make_room()) return;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        accept_paused_until_ = Clock::now() + ACCEPT_PAUSE;
      return;
    }
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const uint64_t id = next_id_++;
    Connection& c = connections_[id];
    c.id = id;
    c.fd = fd;
    c.peer = HttpPeer{text, ntohs(peer.sin_port), fd};
    c.ready = Clock::now();
    c.deadline = c.ready + limits_.request_time;
    // A peer that wrote its request before it was taken is served at once.
    read_from(c);
  }
}

bool HttpFront::make_room() {
  Connection* oldest = nullptr;
  for (auto& [id, c] : connections_) {
    if (c.state != State::reading) continue;
    read_from(c);
    if (c.fd >= 0 && c.state == State::reading && (oldest == nullptr || c.ready < oldest->ready)) oldest = &c;
  }
  if (oldest != nullptr && connections_.size() >= limits_.connections) {
    close(oldest->fd);
    oldest->fd = -1;
  }
  sweep();
  return connections_.size() < limits_.connections;
}

void HttpFront::read_from(Connection& c) {
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c.in.append(buffer, static_cast<std::size_t>(n));
      // Never more than one request's worth: what follows stays with the
      // system until this one is answered.
      if (c.in.size() > limits_.max_head + limits_.max_body) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The peer has closed (or failed): nothing to answer.
    close(c.fd);
    c.fd = -1;
    return;
  }
  take_request(c);
}

void HttpFront::take_request(Connection& c) {
  const RequestExtent extent = request_extent(c.in, limits_.max_head, limits_.max_body);
  switch (extent.kind) {
    case RequestExtent::incomplete:
      if (extent.expects_continue && !c.continue_sent) {
        static const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";
        c.continue_sent = send(c.fd, interim, sizeof interim - 1, MSG_NOSIGNAL) > 0;
      }
      return;
    case RequestExtent::refused:
      c.in.clear();
      answer_with(c, st_refusal(extent.status), true);
      return;
    case RequestExtent::whole: break;
  }
  ++c.served;
  Job job{c.id, c.in.substr(0, extent.length), c.peer, c.served >= limits_.requests_per_connection};
  c.in.erase(0, extent.length);
  c.continue_sent = false;
  c.state = State::working;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

void HttpFront::take_done() {
  std::vector<Done> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done.swap(done_);
  }
  for (Done& d : done) {
    auto it = connections_.find(d.id);
    if (it == connections_.end()) continue;
    answer_with(it->second, std::move(d.answer), d.close);
  }
  sweep();
}

void HttpFront::answer_with(Connection& c, std::string answer, bool close) {
  c.out = std::move(answer);
  c.out_done = 0;
  c.close_after = close;
  c.state = State::writing;
  c.deadline = Clock::now() + limits_.answer_time;
  write_to(c);
}

void HttpFront::write_to(Connection& c) {
  while (c.out_done < c.out.size()) {
    ssize_t n = send(c.fd, c.out.data() + c.out_done, c.out.size() - c.out_done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close(c.fd);
      c.fd = -1;
      return;
    }
    c.out_done += static_cast<std::size_t>(n);
  }
  // The answer's memory goes, not only its text.
  std::string().swap(c.out);
  last_answer_ = Clock::now();
  trim_due_ = true;
  if (c.close_after) {
    close(c.fd);
    c.fd = -1;
    return;
  }
  // Kept open for the peer's next request, which may already be here.
  c.state = State::reading;
  c.ready = Clock::now();
  c.deadline = c.ready + limits_.request_time;
  if (!c.in.empty()) take_request(c);
}

}  // namespace ssisim
