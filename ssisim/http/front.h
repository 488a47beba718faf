// The status server's connections: one thread accepts on 127.0.0.1 and
// reads every request whole (poll, each with a deadline) before a few
// workers answer it, and writes each answer back with a deadline. It never
// holds more than its share of connections: when they are all taken, an
// idle one, or one that has sent only part of a request, makes room for
// the next; a connection that does not send its request in time, or does
// not take its answer in time, is closed. Peers that send slowly or not at
// all hold their own connections only, never a worker, and never the
// descriptors the gateway serves the tape clients with.
#ifndef SSISIM_HTTP_FRONT_H
#define SSISIM_HTTP_FRONT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ssisim {

struct HttpPeer {
  std::string address;  // as text
  int port = 0;
  int fd = -1;
};

// Answers one whole request (`request` holds its head and body) into
// `answer`; `close` is true on entry when the connection ends after this
// answer, and the handler sets it when the request asks for that. False when
// the request could not be answered (the connection is closed).
using HttpHandler =
    std::function<bool(const std::string& request, const HttpPeer& peer, std::string& answer, bool& close)>;

struct HttpFrontLimits {
  std::size_t connections = 16;  // open at once
  int workers = 4;
  std::size_t max_head = 16 * 1024;
  std::size_t max_body = 64 * 1024;
  std::size_t requests_per_connection = 5;
  // A request must have come whole this long after the connection was
  // accepted or its last answer written; an answer must be taken this fast.
  std::chrono::milliseconds request_time{3000};
  std::chrono::milliseconds answer_time{5000};
};

// The share of `descriptor_limit` (the process's, `ulimit -n`) that the
// status server's connections may hold.
std::size_t http_connection_share(std::size_t descriptor_limit);

class HttpFront {
 public:
  HttpFront(HttpHandler handler, HttpFrontLimits limits);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port); the port, or -1 with
  // errno set.
  int listen(int port);
  // Serves on threads of its own until stop().
  bool start();
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  enum class State { reading, working, writing };
  struct Connection {
    uint64_t id = 0;
    int fd = -1;
    HttpPeer peer;
    std::string in;   // what has come of the next request
    std::string out;  // the answer being written
    std::size_t out_done = 0;
    State state = State::reading;
    Clock::time_point ready;     // waiting for a request since
    Clock::time_point deadline;  // of the request's arrival, or the answer's writing
    std::size_t served = 0;
    bool close_after = false;    // once `out` is written
    bool continue_sent = false;  // "100 Continue" for this request
  };
  struct Job {
    uint64_t id;
    std::string request;
    HttpPeer peer;
    bool close;
  };
  struct Done {
    uint64_t id;
    std::string answer;
    bool close;
  };

  void run();
  void work();
  void accept_some();
  // Frees the place of a connection waiting for a request: each is read
  // first, so that one whose request has come whole is answered; false when
  // every connection has a request in hand.
  bool make_room();
  void read_from(Connection& c);
  // Hands the request that has come whole to a worker, answers one that is
  // refused, or asks for the body.
  void take_request(Connection& c);
  void write_to(Connection& c);
  void answer_with(Connection& c, std::string answer, bool close);
  void take_done();
  // Forgets the connections closed in this turn.
  void sweep();
  // Hands the memory freed since the last answers back to the system.
  void give_back_memory(Clock::time_point now);

  HttpHandler handler_;
  HttpFrontLimits limits_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  bool stopping_ = false;  // under mutex_
  Clock::time_point accept_paused_until_{};
  bool trim_due_ = false;  // answers were written since the last trim
  Clock::time_point last_answer_{};
  Clock::time_point last_trim_{};
  uint64_t next_id_ = 1;
  std::map<uint64_t, Connection> connections_;  // oldest first
  std::thread loop_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
};

}  // namespace ssisim

#endif
