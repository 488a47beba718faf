// The delivery of responses to the clients' return sockets: each client's
// responses in order, each over a connection of its own, with at most a
// small window of written connections per client that the client has not
// yet closed. A loop runs on the server's own thread (the server polls its
// descriptors) or on a thread of its own that takes responses posted from
// the server's thread; a client's responses all go through one loop.
#ifndef SSISIM_GATEWAY_DELIVERY_LOOP_H
#define SSISIM_GATEWAY_DELIVERY_LOOP_H

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/pcap_writer.h"
#include "gateway/trace.h"
#include "protocol/profile.h"

namespace ssisim {

struct ServerOptions;

// A response waiting for its delivery.
struct Pending {
  Response message;  // message header and body, in the request's version
  TracePeer trace;
  std::size_t cut_after = 0;   // a transport fault: the connection ends after this many bytes
  std::size_t slow_piece = 0;  // a transport fault: written this many bytes at a time
  int slow_pause_ms = 0;
};

// What every loop shares with the server: its settings, the trace and
// capture files, and the numbering of outgoing messages. The server
// outlives its loops.
struct DeliveryShared {
  const ServerOptions* options = nullptr;
  TraceLog* trace = nullptr;
  PcapWriter* pcap = nullptr;
  const char* own_socket = "";  // the SSI socket named in every outgoing header
  uint32_t pid = 0;             // the process id in every outgoing header
  std::atomic<uint32_t> seq_num{0};
  // Held while one message goes into the trace and the capture file, so
  // that both list the messages in the same order.
  std::mutex record_mutex;
  // A client's return socket refuses connections: it is gone, and
  // `dropped` of its responses were dropped. Called on the loop's thread.
  std::function<void(const in_addr& address, uint16_t port, std::size_t dropped)> client_gone;
  // Out of descriptors: frees one elsewhere if it can (may be empty).
  std::function<bool()> make_room;
};

// The key of a client's destination: its address and return socket.
uint64_t destination_key(const in_addr& address, uint16_t port);

// Milliseconds from `now` until `when` for poll: 0 when it has passed, at
// most a minute.
int ms_until(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now);

// Closes a connection on which nothing is left for the peer to read, with a
// reset: the cheapest close, which leaves neither side a TIME_WAIT. Never
// for one the peer may still read from (a reset discards what it has not
// read yet).
void close_with_reset(int fd);

class DeliveryLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // `descriptor_limit`: connections this loop may have open at once.
  DeliveryLoop(DeliveryShared& shared, std::size_t descriptor_limit);
  ~DeliveryLoop();
  DeliveryLoop(const DeliveryLoop&) = delete;
  DeliveryLoop& operator=(const DeliveryLoop&) = delete;

  // On the loop's thread: queues a response for a client. Nothing is
  // dropped for the length of a queue: the server keeps each client's
  // backlog short by holding its next requests (Server::hold_request).
  void enqueue(const in_addr& address, uint16_t port, Pending pending);
  // On the loop's thread, once a turn: appends the descriptors to poll and
  // lowers `timeout` (ms) to the next deadline; after the poll, handles the
  // revents of exactly those entries, then the deadlines.
  void add_poll_entries(std::vector<pollfd>& fds, int& timeout, Clock::time_point now);
  void handle_events(const pollfd* fds, std::size_t count);
  void expire(Clock::time_point now);
  // Ends the oldest connection whose message is written and whose client
  // has not yet closed it, so that its descriptor serves another; false when
  // there is none.
  bool reclaim_draining();
  // On the loop's thread: another process owns the client's return socket
  // now, so nothing that waits for the earlier one may go there: its queued
  // responses are dropped, and so is the connection of one not yet written
  // whole. Returns how many were dropped.
  std::size_t forget(uint64_t key);
  // Responses still queued (after the loop has ended, or on its thread).
  std::size_t undelivered() const;
  // On the loop's thread: whether it is delivering to the client of `key`,
  // and to how many clients.
  bool has_destination(uint64_t key) const { return destinations_.count(key) > 0; }
  std::size_t destination_count() const { return destinations_.size(); }
  // Connections open for deliveries; any thread.
  std::size_t open_connections() const { return active_deliveries_.load(std::memory_order_relaxed); }

  // A loop on a thread of its own: open_inbox() before the thread starts,
  // then run() on it until stop(); post() from any thread.
  bool open_inbox();
  // With `wake_later` the loop is not woken yet: the poster calls
  // wake_if_posted() before it waits itself, so that the responses of one
  // turn of its loop cost the delivery thread one wake-up, not one each.
  void post(const in_addr& address, uint16_t port, Pending pending, bool wake_later = false);
  // From any thread: forget() on the loop's thread, after what was posted
  // for the client before it and before what is posted after it.
  void post_forget(const in_addr& address, uint16_t port);
  void wake_if_posted();
  // From the server's thread: a connection whose message was read whole
  // (nothing is ever written on it) is closed with a reset on this loop's
  // thread, from the next wake-up on. Closing a TCP connection costs about
  // as much as reading its message; the reading thread hands it on.
  void post_close(int fd);
  // From the server's thread, short of descriptors: closes those posted and
  // not yet taken, at once; how many.
  std::size_t close_posted();
  // Any thread: whether responses posted for the client of `key` may still
  // be waiting or on their way. Once false, everything posted for it has
  // been delivered (or given up) and its connections are closed, so that
  // another loop may take the client on without its responses overtaking.
  bool holds_posted(uint64_t key) const;
  // Any thread: the client's responses handed to this loop (enqueued or
  // posted) that have not yet been written or given up.
  std::size_t backlog(uint64_t key) const;
  // Any thread: how many clients it holds so.
  std::size_t clients_held() const;
  void run();
  void stop();

 private:
  // The head response's connection: being made, being written (or paused
  // between the pieces of a slow write), waiting to try again, or waiting
  // for room in the window.
  enum class Delivery { idle, connecting, writing, pausing, waiting, window_full };

  // A written response's connection, open until the client closes it:
  // until then it may still sit in the client's backlog. Our side is shut
  // down once the client has had its grace to close first (or at once, for
  // a client that reads to the end).
  struct Draining {
    int fd = -1;
    Clock::time_point deadline;                            // the client's time to close it
    uint64_t serial = 0;                                   // its turn in draining_order_
    Clock::time_point shut_at = Clock::time_point::max();  // max: shut down already
  };
  // Clients that read a response to its end rather than by its byte count:
  // they get our end of each connection at once, and the grace again now
  // and then (a client is also slow to close at times), less often each
  // time it is not used.
  struct ReadsToEnd {
    std::size_t interval = 0;  // responses between two tries of the grace
    std::size_t left = 0;      // responses until the next try
  };
  static constexpr std::size_t FIRST_GRACE_INTERVAL = 64;
  static constexpr std::size_t LONGEST_GRACE_INTERVAL = 4096;
  static constexpr std::size_t MAX_READS_TO_END = 4096;  // clients remembered so
  // Whether a response written now to the client of `key` is shut down on
  // our side at once.
  bool shut_at_once(uint64_t key);
  // The client of `key` had the grace and did not close: our end of `c`.
  void grace_passed(uint64_t key, Draining& c);
  // Written connections a client may have open at once: below the listen
  // backlog of 5 that clients use, so that ours never overflow it.
  static constexpr std::size_t DELIVERY_WINDOW = 4;

  struct Destination {
    in_addr address{};
    uint16_t port = 0;
    std::deque<Pending> queue;
    Delivery state = Delivery::idle;
    int fd = -1;
    std::vector<uint8_t> wire;  // the head message with its IPC header
    std::size_t written = 0;
    int attempts = 0;
    Clock::time_point deadline;
    std::vector<Draining> draining;  // oldest first, at most DELIVERY_WINDOW
  };

  // What each polled entry stands for.
  struct Slot {
    bool draining;  // a written connection (else the head's)
    int fd;
    uint64_t key;
  };

  struct Posted {
    in_addr address;
    uint16_t port;
    Pending pending;
    bool forget = false;  // no response: forget() the client here
  };

  void start_delivery(Destination& d);
  void delivery_event(Destination& d);
  // Writes what the connection takes of the head response, in the pieces
  // of a slow write where one is played.
  void write_head(Destination& d);
  void delivery_timeout(Destination& d);
  void delivery_failed(Destination& d, const char* what, int error);
  // The head response is written: it goes into the trace and the capture
  // file (`recording` is then released), its connection joins the window,
  // and the next response starts when there is room.
  void delivery_written(Destination& d, std::unique_lock<std::mutex>& recording);
  void drain_event(Destination& d, int fd);
  // Closes the draining connection at `index` and starts the next response
  // if it waited for the room.
  // Closes a written connection whose client is done with it (or is given
  // up on), freeing its room in the window.
  void close_draining(Destination& d, std::size_t index);
  void drain_done(Destination& d, std::size_t index);
  void close_delivery(Destination& d);
  // Adds a response to its client's queue and starts it when the client has
  // none on its way (counted in the backlog already).
  void queue_response(const in_addr& address, uint16_t port, Pending pending);
  // `count` of the client's responses left its queue (written or given up).
  void settled(const Destination& d, std::size_t count);
  // Moves what was posted into the queues.
  void take_posted();
  // A destination with nothing left to do: whether it may go (nothing new
  // was posted for it), and if so the client is no longer held.
  bool release(uint64_t key);

  DeliveryShared& shared_;
  const std::size_t delivery_limit_;
  std::atomic<std::size_t> active_deliveries_{0};
  std::deque<std::pair<uint64_t, uint64_t>> draining_order_;  // destination key, Draining::serial
  uint64_t drain_serial_ = 0;
  std::map<uint64_t, Destination> destinations_;
  std::unordered_map<uint64_t, ReadsToEnd> reads_to_end_;
  std::vector<Slot> slots_;

  // Responses posted from the server's thread, and the pipe that wakes the
  // loop when the first of them arrives.
  mutable std::mutex posted_mutex_;
  std::vector<Posted> posted_;
  std::vector<int> closes_;                            // see post_close
  std::unordered_set<uint64_t> held_;                  // clients with responses posted here and not yet done
  std::unordered_map<uint64_t, std::size_t> backlog_;  // see backlog()
  int wake_[2] = {-1, -1};
  std::atomic<bool> wake_owed_{false};  // posted with wake_later, not yet woken
  std::atomic<bool> stopping_{false};
};

}  // namespace ssisim

#endif
