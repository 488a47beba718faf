#include "gateway/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "acs_responses.h"
#include "cl_names.h"
#include "gateway/diagnostic.h"
#include "gateway/dispatch.h"
#include "gateway/listener.h"
#include "gateway/wire.h"
#include "ipc_header.h"
#include "message_header.h"

namespace ssisim {

namespace {

// Connections being read at one time; further peers wait in the backlog.
constexpr std::size_t MAX_INBOUND = 512;
constexpr int LISTEN_BACKLOG = 1024;
// Fewest descriptors a delivery thread is started for: a few clients'
// windows.
constexpr std::size_t MIN_LOOP_DESCRIPTORS = 16;
// How long new connections wait in the backlog while no place is free.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{5};

bool st_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

Server::Server(ServerOptions options, std::unique_ptr<Profile> profile)
    : options_(std::move(options)), profile_(std::move(profile)) {
  deferred_ = dynamic_cast<DeferredAnswers*>(profile_.get());
}

Server::~Server() {
  for (auto& in : inbound_)
    if (in->fd >= 0) close(in->fd);
  loops_.clear();  // their connections
  for (int fd : {ssi_fd_, el_fd_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

bool Server::start(std::string& error) {
  char text[512];
  int ssi_port = parse_socket_name(options_.ssi_socket.c_str());
  if (ssi_port < 0) {
    error = "invalid SSI socket name \"" + options_.ssi_socket + "\": " + socket_name_problem(options_.ssi_socket);
    return false;
  }
  int el_port = -1;
  if (options_.event_log) {
    el_port = parse_socket_name(options_.event_log_socket.c_str());
    if (el_port < 0) {
      error = "invalid event-log socket name \"" + options_.event_log_socket +
              "\": " + socket_name_problem(options_.event_log_socket);
      return false;
    }
  }
  if (pipe(wake_) != 0 || !st_nonblocking(wake_[0]) || !st_nonblocking(wake_[1])) {
    error = std::string("cannot create the wake-up pipe: ") + std::strerror(errno);
    return false;
  }
  ssi_fd_ = listen_tcp(INADDR_ANY, ssi_port, LISTEN_BACKLOG, ssi_port_);
  if (ssi_fd_ < 0) {
    std::snprintf(text, sizeof text, "cannot listen on SSI socket %s: %s", options_.ssi_socket.c_str(),
                  std::strerror(errno));
    error = text;
    return false;
  }
  std::snprintf(own_socket_, sizeof own_socket_, "%d", ssi_port_);
  if (options_.event_log) {
    el_fd_ = listen_tcp(INADDR_ANY, el_port, LISTEN_BACKLOG, el_port_);
    if (el_fd_ < 0) {
      std::snprintf(text, sizeof text, "cannot listen on event-log socket %s: %s", options_.event_log_socket.c_str(),
                    std::strerror(errno));
      error = text;
      return false;
    }
  }
  if (!options_.trace_file.empty() && !trace_.open(options_.trace_file.c_str())) {
    std::snprintf(text, sizeof text, "cannot open trace file %s: %s", options_.trace_file.c_str(),
                  std::strerror(errno));
    error = text;
    return false;
  }
  if (!options_.pcap_file.empty() && !pcap_.open(options_.pcap_file, error)) return false;
  trace_.on_failure([](const std::string& what) { diagnostic("%s", what.c_str()); });
  pcap_.on_failure([](const std::string& what) { diagnostic("%s", what.c_str()); });
  if (!event_log_out_.open(options_.event_log_file)) {
    std::snprintf(text, sizeof text, "cannot open event log %s: %s", options_.event_log_file.c_str(),
                  std::strerror(errno));
    error = text;
    return false;
  }
  event_log_out_.on_failure([](const std::string& what) { diagnostic("%s", what.c_str()); });
  host_addresses_ = lookup_host_addresses();
  pid_ = static_cast<uint32_t>(getpid());
  // A quarter of the descriptors for connections being read, half for
  // deliveries; the rest stays for listeners, files and the event log.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto n = static_cast<std::size_t>(limit.rlim_cur);
    inbound_limit_ = std::clamp<std::size_t>(n / 4, 2, MAX_INBOUND);
    delivery_limit_ = std::clamp<std::size_t>(n / 2, 2, MAX_INBOUND * 8);
  }
  delivery_shared_.options = &options_;
  delivery_shared_.trace = &trace_;
  delivery_shared_.pcap = &pcap_;
  delivery_shared_.own_socket = own_socket_;
  delivery_shared_.pid = pid_;
  // Each thread takes a share of the descriptors for deliveries of at
  // least MIN_LOOP_DESCRIPTORS; below that fewer threads, or none, are
  // started. The first loop runs on this thread, the others on their own.
  options_.threads =
      std::clamp(options_.threads, 1, std::max(1, static_cast<int>(delivery_limit_ / MIN_LOOP_DESCRIPTORS)));
  const auto loops = static_cast<std::size_t>(options_.threads);
  for (std::size_t i = 0; i < loops; ++i) {
    loops_.push_back(std::make_unique<DeliveryLoop>(delivery_shared_, delivery_limit_ / loops));
    if (i > 0 && !loops_.back()->open_inbox()) {
      error = std::string("cannot create a delivery thread's wake-up pipe: ") + std::strerror(errno);
      return false;
    }
  }
  if (threaded()) {
    if (!loop_notices_.open()) {
      error = std::string("cannot create the delivery threads' notice pipe: ") + std::strerror(errno);
      return false;
    }
    // Told from a delivery thread, done on this one, which owns the
    // requests still waiting for their answers.
    delivery_shared_.client_gone = [this](const in_addr& address, uint16_t port, std::size_t dropped) {
      loop_notices_.post([this, address, port, dropped] { forget_client(address, port, dropped); });
    };
  } else {
    delivery_shared_.client_gone = [this](const in_addr& address, uint16_t port, std::size_t dropped) {
      forget_client(address, port, dropped);
    };
    delivery_shared_.make_room = [this] {
      room_wanted_ = true;
      return false;
    };
  }
  return true;
}

void Server::stop() {
  char byte = 1;
  if (wake_[1] >= 0) {
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }
}

void Server::log_event(const std::string& text) { event_log_out_.write(text); }

void Server::run() {
  // With delivery threads, the responses leave from their loops; without,
  // the one loop's connections are polled here, after this thread's own.
  for (std::size_t i = 1; i < loops_.size(); ++i) loop_threads_.emplace_back([l = loops_[i].get()] { l->run(); });
  register_events();
  if (!loop_.run()) diagnostic("poll failed: %s", std::strerror(errno));
  jobs_.close();
  for (auto& loop : loops_) loop->stop();
  for (std::thread& t : loop_threads_) t.join();
  loop_threads_.clear();
  std::size_t undelivered = 0;
  for (auto& loop : loops_) undelivered += loop->undelivered();
  if (undelivered > 0) diagnostic("stopping with %zu undelivered responses", undelivered);
  if (trace_.lost() > 0)
    diagnostic("the trace file %s lacks the last %zu packets", options_.trace_file.c_str(), trace_.lost());
  if (pcap_.lost() > 0)
    diagnostic("the capture file %s lacks the last %zu messages", options_.pcap_file.c_str(), pcap_.lost());
  if (event_log_out_.lost() > 0)
    diagnostic("the event log %s lacks the last %zu messages", event_log_out_.name().c_str(), event_log_out_.lost());
}

void Server::register_events() {
  // The wake-up, the status server's jobs and the delivery threads' notices
  // first; then the connections being read, before the listeners: a message
  // that was in before a newer connection's is handled first, in the order
  // the peers sent them.
  loop_.watch(wake_[0], POLLIN, RANK_CONTROL, [this] { loop_.stop(); });
  if (jobs_.fd() >= 0) loop_.watch(jobs_.fd(), POLLIN, RANK_CONTROL, [this] { jobs_.run(); });
  if (loop_notices_.fd() >= 0) loop_.watch(loop_notices_.fd(), POLLIN, RANK_CONTROL, [this] { loop_notices_.run(); });
  // Later answers that became ready on the profile's own thread (its saves).
  if (deferred_ != nullptr && deferred_->ready_fd() >= 0)
    loop_.watch(deferred_->ready_fd(), POLLIN, RANK_CONTROL, [this] { poll_deferred(); });
  ssi_watch_ = loop_.watch(ssi_fd_, POLLIN, RANK_LISTENERS, [this] { accept_all(ssi_fd_, false); });
  if (el_fd_ >= 0) el_watch_ = loop_.watch(el_fd_, POLLIN, RANK_LISTENERS, [this] { accept_all(el_fd_, true); });

  // Before the wait: the deadlines of the connections being read; new
  // connections are taken while there is room or a connection being read
  // can give way (accept_all), else after a short pause; later answers that
  // fall due.
  loop_.before_sleep([this](int& timeout, Clock::time_point now) {
    for (const auto& in : inbound_) timeout = std::min(timeout, ms_until(in->deadline, now));
    const short listen = accept_paused_until_ <= now ? POLLIN : 0;
    EventLoop::set_events(ssi_watch_, listen);
    if (el_watch_ != nullptr) EventLoop::set_events(el_watch_, listen);
    if (listen == 0) timeout = std::min(timeout, ms_until(accept_paused_until_, now));
    std::optional<Clock::time_point> due = deferred_ != nullptr ? deferred_->next_deadline() : std::nullopt;
    if (due) timeout = std::min(timeout, ms_until(*due, now));
    // With many clients at the delivery threads a turn wakes each thread
    // once, after its messages are read (a wake-up costs the reading thread
    // about as much as reading a message); with few, each request's
    // responses wake their thread as soon as they are posted, so that their
    // delivery starts while the rest of the turn is handled.
    batch_wakes_ = routes_.size() >= options_.batch_wakes_from;
    // A client's backlog shrinks on the delivery threads without waking
    // this one: held requests are looked at again shortly.
    if (!held_requests_.empty()) timeout = std::min(timeout, static_cast<int>(HELD_RECHECK.count()));
  });
  DeliveryLoop* local = loops_.front().get();
  loop_.add_source([local](std::vector<pollfd>& fds, int& timeout,
                           Clock::time_point now) { local->add_poll_entries(fds, timeout, now); },
                   [local](const pollfd* fds, std::size_t count) { local->handle_events(fds, count); });

  // The end of a turn: the responses posted in it start on their way; the
  // profile saves the turn's changes together (what it held back until
  // then comes from poll_deferred); later answers that are due leave; peers
  // that do not deliver their message in time are dropped; the delivery's
  // own deadlines.
  loop_.after_turn([this] { wake_delivery_threads(); });
  loop_.after_turn([this] { profile_->end_turn(); });
  loop_.after_turn([this] {
    if (deferred_ == nullptr) return;
    std::optional<Clock::time_point> due = deferred_->next_deadline();
    if (due && *due <= Clock::now()) poll_deferred();
  });
  loop_.after_turn([this] { end_turn_inbound(Clock::now()); });
  loop_.after_turn([this] {
    if (!held_requests_.empty()) answer_held_requests();
  });
  loop_.after_turn([this, local, next_sweep = Clock::now() + std::chrono::seconds(1)]() mutable {
    const Clock::time_point now = Clock::now();
    local->expire(now);
    if (now >= next_sweep) {
      forget_finished_routes();
      next_sweep = now + std::chrono::seconds(1);
    }
    wake_delivery_threads();
  });
}

void Server::end_turn_inbound(Clock::time_point now) {
  for (auto& in : inbound_) {
    if (in->fd >= 0 && in->deadline <= now) {
      diagnostic("dropped connection from %s: no complete message within %d ms (%zu bytes read)",
                 address_text(in->peer.sin_addr).c_str(), options_.read_timeout_ms, in->got);
      close(in->fd);
      in->fd = -1;
    }
  }
  inbound_.erase(std::remove_if(inbound_.begin(), inbound_.end(),
                                [this](const auto& in) {
                                  if (in->fd >= 0) return false;
                                  loop_.unwatch(in->watch);
                                  return true;
                                }),
                 inbound_.end());
  if (inbound_dropped_ > 0 && inbound_dropped_logged_ + std::chrono::seconds(1) <= now) {
    diagnostic(
        "closed %zu connections that had not delivered a whole message, oldest first, to make room for new "
        "ones",
        inbound_dropped_);
    inbound_dropped_ = 0;
    inbound_dropped_logged_ = now;
  }
  if (room_wanted_) {
    room_wanted_ = false;
    inbound_give_way();
  }
}

std::size_t Server::live_inbound() const {
  return static_cast<std::size_t>(
      std::count_if(inbound_.begin(), inbound_.end(), [](const auto& in) { return in->fd >= 0; }));
}

bool Server::inbound_give_way() {
  const std::size_t live = live_inbound();
  for (auto& in : inbound_) read_inbound(*in);
  if (live_inbound() < live) return true;
  // Connections are kept in the order they were taken: the first open one
  // that may go is the oldest.
  const Clock::time_point now = Clock::now();
  for (auto& in : inbound_) {
    if (in->fd < 0 || (in->got == 0 && now - in->accepted < EMPTY_GRACE)) continue;
    // Read once more right before the reset: a peer that has written
    // meanwhile keeps its place.
    const std::size_t had = in->got;
    read_inbound(*in);
    if (in->fd < 0) return true;
    if (in->got != had) continue;
    const linger reset{1, 0};
    setsockopt(in->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(in->fd);
    in->fd = -1;
    ++inbound_dropped_;
    return true;
  }
  return false;
}

void Server::accept_all(int listener, bool event_log) {
  // One round takes at most as many as may be open at once, so that the
  // connections already open are read in between.
  for (std::size_t round = 0; round < inbound_limit_; ++round) {
    if (live_inbound() >= inbound_limit_ && !inbound_give_way()) {
      // Every place holds a client that has only just connected: the peers
      // wait in the backlog until one is read.
      accept_paused_until_ = Clock::now() + ACCEPT_PAUSE;
      return;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // Taken non-blocking and closed on exec in the same call.
    constexpr int flags = SOCK_NONBLOCK | SOCK_CLOEXEC;
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && make_room()) {
      len = sizeof peer;
      fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, flags);
    }
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: leave the peers in the backlog for a while
        // instead of spinning on a listener that stays readable.
        diagnostic("accept failed: %s; new connections wait", std::strerror(errno));
        accept_paused_until_ = Clock::now() + std::chrono::milliseconds(200);
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
        diagnostic("accept failed: %s", std::strerror(errno));
      }
      return;
    }
    // The address the peer connected to is asked for only where it is
    // needed: to tell whether a peer outside loopback is this host, and for
    // the capture file.
    sockaddr_in local{};
    const bool loopback = peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    if (!loopback || pcap_.is_open()) {
      socklen_t local_len = sizeof local;
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len);
    }
    if (peer.sin_family != AF_INET || !is_local_peer(peer.sin_addr, local.sin_addr, host_addresses_)) {
      diagnostic("refused connection from %s: only peers on this host are served", address_text(peer.sin_addr).c_str());
      close(fd);
      continue;
    }
    auto in = std::make_unique<Inbound>();
    in->fd = fd;
    in->event_log = event_log;
    in->peer = peer;
    in->local = local;
    in->accepted = Clock::now();
    in->deadline = in->accepted + std::chrono::milliseconds(options_.read_timeout_ms);
    Inbound* taken = in.get();
    taken->watch = loop_.watch(fd, POLLIN, RANK_CONNECTIONS, [this, taken] { read_inbound(*taken); });
    inbound_.push_back(std::move(in));
    // A client that wrote its message before we took the connection is
    // served at once and never holds a place.
    read_inbound(*inbound_.back());
  }
}

void Server::read_inbound(Inbound& in) {
  if (in.fd < 0) return;
  for (;;) {
    std::size_t want = in.expected < 0 ? static_cast<std::size_t>(IPC_HEADER_SIZE)
                                       : static_cast<std::size_t>(in.expected);
    if (in.got >= want) break;
    ssize_t r = recv(in.fd, in.buffer + in.got, want - in.got, 0);
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      diagnostic("read from %s failed: %s", address_text(in.peer.sin_addr).c_str(), std::strerror(errno));
      close(in.fd);
      in.fd = -1;
      return;
    }
    if (r == 0) {
      if (in.got > 0)
        diagnostic("peer %s closed after %zu of %d bytes; message dropped", address_text(in.peer.sin_addr).c_str(),
                   in.got, in.expected < 0 ? IPC_HEADER_SIZE : in.expected);
      close(in.fd);
      in.fd = -1;
      return;
    }
    in.got += static_cast<std::size_t>(r);
    if (in.expected < 0 && in.got >= static_cast<std::size_t>(IPC_HEADER_SIZE)) {
      in.expected = message_byte_count(in.buffer);
      if (in.expected < 0) {
        diagnostic("invalid byte count %u from %s: a message is 56 to 4096 bytes; connection closed",
                   static_cast<unsigned>(load_be32(in.buffer + offsetof(IPC_HEADER, byte_count))),
                   address_text(in.peer.sin_addr).c_str());
        close(in.fd);
        in.fd = -1;
        return;
      }
    }
  }
  // The whole message is in; what the peer may still send is not read.
  const int fd = in.fd;
  in.fd = -1;
  posted_to_ = nullptr;
  handle_message(in);
  close_inbound(fd);
  // With few clients the responses start on their way at once, one wake-up
  // for all of a request's and its connection's close.
  if (!batch_wakes_) wake_delivery_threads();
}

void Server::close_inbound(int fd) {
  // Nothing is ever written on a connection that brings a message, so its
  // peer has nothing of ours to lose by a reset. With delivery threads they
  // close it: the one its responses were posted to, else each in turn.
  if (!threaded()) {
    close_with_reset(fd);
    return;
  }
  if (posted_to_ == nullptr) {
    next_closer_ = next_closer_ + 1 < loops_.size() ? next_closer_ + 1 : 1;
    posted_to_ = loops_[next_closer_].get();
  }
  posted_to_->post_close(fd);
}

void Server::wake_delivery_threads() {
  for (std::size_t i = 1; i < loops_.size(); ++i) loops_[i]->wake_if_posted();
}

std::size_t Server::open_connections() const {
  std::size_t n = inbound_.size();
  for (const auto& loop : loops_) n += loop->open_connections();
  return n;
}

void Server::enqueue(const in_addr& address, uint16_t port, Pending pending) {
  DeliveryLoop& loop = loop_for(destination_key(address, port));
  if (&loop == loops_.front().get()) {
    loop.enqueue(address, port, std::move(pending));
  } else {
    // Woken once the request's responses are all posted (or, with many
    // clients, once the turn's messages are read).
    loop.post(address, port, std::move(pending), true);
    posted_to_ = &loop;
  }
}

DeliveryLoop& Server::loop_for(uint64_t key) {
  // A client stays with its loop while that loop has anything of it to do,
  // so that its responses leave in order and share one window.
  DeliveryLoop& local = *loops_.front();
  if (loops_.size() == 1 || local.has_destination(key)) return local;
  auto it = routes_.find(key);
  if (it != routes_.end()) {
    if (loops_[it->second]->holds_posted(key)) return *loops_[it->second];
    routes_.erase(it);
  }
  // While no client is at a delivery thread, the first few stay here.
  if (routes_.empty() && local.destination_count() < options_.own_clients) return local;
  // The delivery thread with the fewest clients; among equals, the scan
  // starts at a place of the key's (mixed, so that neighbouring ports
  // differ).
  const std::size_t threads = loops_.size() - 1;
  const std::size_t first = ((key * 0x9E3779B97F4A7C15ull) >> 32) % threads;
  std::size_t index = 0;
  std::size_t fewest = SIZE_MAX;
  for (std::size_t i = 0; i < threads && fewest > 0; ++i) {
    const std::size_t candidate = 1 + (first + i) % threads;
    const std::size_t clients = loops_[candidate]->clients_held();
    if (clients < fewest) {
      fewest = clients;
      index = candidate;
    }
  }
  routes_[key] = index;
  return *loops_[index];
}

void Server::forget_finished_routes() {
  for (auto it = routes_.begin(); it != routes_.end();) {
    if (loops_[it->second]->holds_posted(it->first)) {
      ++it;
    } else {
      it = routes_.erase(it);
    }
  }
}

void Server::forget_client(const in_addr& address, uint16_t port, std::size_t dropped) {
  std::size_t forgotten = 0;
  auto held = held_requests_.find(destination_key(address, port));
  if (held != held_requests_.end()) {
    forgotten += held->second.size();
    held_requests_.erase(held);
  }
  for (auto it = outstanding_.begin(); it != outstanding_.end();) {
    if (it->second.address.s_addr == address.s_addr && it->second.port == port) {
      it = outstanding_.erase(it);
      ++forgotten;
    } else {
      ++it;
    }
  }
  diagnostic(
      "socket %u refuses connections, its client is gone: %zu responses dropped, %zu pending requests "
      "will not be answered",
      static_cast<unsigned>(port), dropped, forgotten);
}

void Server::note_return_owner(const in_addr& address, uint16_t port, uint32_t pid) {
  const uint64_t key = destination_key(address, port);
  auto [owner, added] = return_owners_.try_emplace(key, pid);
  if (added) {
    return_owner_order_.push_back(key);
    if (return_owner_order_.size() > MAX_RETURN_OWNERS) {
      return_owners_.erase(return_owner_order_.front());
      return_owner_order_.pop_front();
    }
    return;
  }
  if (owner->second == pid) return;
  const uint32_t earlier = owner->second;
  owner->second = pid;
  std::size_t cancelled = 0;
  for (auto it = outstanding_.begin(); it != outstanding_.end();) {
    if (it->second.address.s_addr == address.s_addr && it->second.port == port) {
      if (deferred_ != nullptr) deferred_->abandon(it->first);
      it = outstanding_.erase(it);
      ++cancelled;
    } else {
      ++it;
    }
  }
  // Whatever loop delivers to the port drops what waits for it, before it
  // takes anything for the new owner.
  std::size_t undelivered = loops_.front()->forget(key);
  auto route = routes_.find(key);
  if (route != routes_.end()) {
    undelivered += loops_[route->second]->backlog(key);
    loops_[route->second]->post_forget(address, port);
  }
  // An earlier owner that was answered in full lost nothing: ports are
  // reused by clients that run one after another, and that is no news.
  if (cancelled == 0 && undelivered == 0) return;
  diagnostic(
      "socket %u now belongs to process %u, no longer to process %u: the earlier one's %zu pending requests "
      "are cancelled and its undelivered responses dropped",
      static_cast<unsigned>(port), static_cast<unsigned>(pid), static_cast<unsigned>(earlier), cancelled);
}

bool Server::make_room() {
  // The connections read whole that wait for their close first; then this
  // thread's own loop, not the others'.
  std::size_t closed = 0;
  for (std::size_t i = 1; i < loops_.size(); ++i) closed += loops_[i]->close_posted();
  return closed > 0 || inbound_give_way() || loops_.front()->reclaim_draining();
}

}  // namespace ssisim
