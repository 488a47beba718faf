// The SSI's event loop: the SSI socket that takes requests and inform
// messages, the event logger's socket, and the delivery of responses to the
// clients' return sockets. Non-blocking sockets, poll. One thread reads
// every message and answers it from the profile; the responses leave from
// that thread too, or from delivery loops on threads of their own
// (delivery_loop.h), each client's from one of them.
#ifndef SSISIM_GATEWAY_SERVER_H
#define SSISIM_GATEWAY_SERVER_H

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gateway/delivery_loop.h"
#include "gateway/event_log_output.h"
#include "gateway/event_loop.h"
#include "gateway/loop_jobs.h"
#include "gateway/pcap_writer.h"
#include "gateway/request_monitor.h"
#include "gateway/trace.h"
#include "protocol/deferred_answers.h"
#include "protocol/faults.h"
#include "protocol/profile.h"

namespace ssisim {

struct ServerOptions {
  std::string ssi_socket = "50004";
  bool event_log = true;
  std::string event_log_socket = "50001";
  std::string event_log_file;     // empty: standard output
  std::string trace_file;         // empty: no trace
  std::string pcap_file;          // empty: no capture file
  int read_timeout_ms = 5000;     // a peer must deliver its whole message within this time
  int connect_timeout_ms = 5000;  // a response connection must be made within this time
  int close_timeout_ms = 10000;   // how long to wait for a client to finish reading a response
  int delivery_attempts = 5;      // connection attempts per response
  int retry_delay_ms = 400;       // pause between attempts
  // A response's connection is left to its client to close first, as the
  // client library does once it has read the message, so that the
  // TIME_WAIT stays with the client; a client that has not closed it this
  // long after the write gets our end of it (it may read to the end). 0:
  // our end at once, after every write.
  int peer_close_grace_ms = 100;
  // Request ids run from 1 to this and start again at 1; tests make the
  // range small to reach its end quickly.
  MESSAGE_ID last_message_id = 0xFFFF;
  // Threads that carry connections: 1 does everything on the loop's
  // thread; N above 1 adds N - 1 threads that deliver the responses (the
  // loop's thread still delivers to a client or two of its own).
  int threads = 1;
  // Clients the loop's thread delivers to itself while there are delivery
  // threads and none of them has a client: with few clients, handing a
  // response to another thread costs more time than its delivery. Tests set
  // 0 to send every response through the delivery threads.
  std::size_t own_clients = 2;
  // From this many clients at the delivery threads on, a turn of the loop
  // wakes each delivery thread once, after the turn's messages are read;
  // below it the responses of each request wake their thread as soon as
  // they are all posted. Tests set 0 to batch always.
  std::size_t batch_wakes_from = 16;
  // Transport faults to play and where requests are recorded (either may be
  // null); the status server shares both.
  std::shared_ptr<FaultTable> faults;
  std::shared_ptr<RequestMonitor> monitor;
};

class Server {
 public:
  Server(ServerOptions options, std::unique_ptr<Profile> profile);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening sockets, the trace and the event log; false with a
  // message in `error` when one of them cannot be had.
  bool start(std::string& error);
  int ssi_port() const { return ssi_port_; }
  int event_log_port() const { return el_port_; }

  // Serves until stop() is called (or a byte is written to wake_fd()).
  void run();
  // Whether every message went into the trace, the capture file (those
  // that were asked for) and the event log; after run().
  bool records_complete() const { return trace_.lost() == 0 && pcap_.lost() == 0 && event_log_out_.lost() == 0; }
  // Safe to call from a signal handler or another thread.
  void stop();
  int wake_fd() const { return wake_[1]; }

  // For the status server: work run on the loop's thread (taken once
  // accept_jobs() was called, before run(); false once the loop has ended),
  // and, on that thread, the profile and the connections open at the moment.
  bool accept_jobs() { return jobs_.open(); }
  bool post(std::function<void()> job) { return jobs_.post(std::move(job)); }
  Profile& profile() { return *profile_; }
  std::size_t open_connections() const;

 private:
  using Clock = std::chrono::steady_clock;

  struct Inbound {
    int fd = -1;
    bool event_log = false;
    sockaddr_in peer{};
    sockaddr_in local{};  // the address the peer connected to
    uint8_t buffer[MAX_MESSAGE_SIZE];
    std::size_t got = 0;
    int expected = -1;  // byte count, once the IPC header is in
    Clock::time_point accepted;
    Clock::time_point deadline;
    EventLoop::Watch* watch = nullptr;  // its registration with the loop
  };

  // The loop's descriptors in the order they are polled, and what runs
  // before each wait and at the end of each turn.
  static constexpr int RANK_CONTROL = 0;
  static constexpr int RANK_CONNECTIONS = 1;
  static constexpr int RANK_LISTENERS = 2;
  void register_events();
  // Connections that did not deliver their message in time are dropped, the
  // closed ones forgotten.
  void end_turn_inbound(Clock::time_point now);

  void accept_all(int listener, bool event_log);
  // Frees the place of a connection being read, for a new one. Each is read
  // first, so that a whole message that has come in is answered, never
  // closed unheard; failing that, the oldest that has sent part of a
  // message, or nothing for EMPTY_GRACE, is reset (a write its peer makes
  // later fails, so the peer knows). False when none can give way yet.
  bool inbound_give_way();
  // A client connects and then writes its message: a connection with
  // nothing in it is left alone this long.
  static constexpr std::chrono::milliseconds EMPTY_GRACE{500};
  // Set by a delivery that found no descriptor: a connection being read
  // gives way after the turn's events (not while a message is handled).
  bool room_wanted_ = false;
  std::size_t live_inbound() const;
  void read_inbound(Inbound& in);
  // Closes a connection whose message was read whole.
  void close_inbound(int fd);
  std::size_t next_closer_ = 0;        // the delivery thread that closes the next one
  DeliveryLoop* posted_to_ = nullptr;  // the delivery thread the last response was posted to
  void handle_message(const Inbound& in);
  // `recording` holds the trace and the capture file from the capture of
  // the request until its trace record.
  void handle_request(const uint8_t* packet, std::size_t length, const sockaddr_in& peer,
                      std::unique_lock<std::mutex>& recording);
  // The rest of a request's handling once its return socket passed the
  // checks: the profile's answer and its responses' way out.
  void answer_checked(const uint8_t* packet, std::size_t length, const sockaddr_in& peer);
  void log_event(const std::string& text);

  // Flow control per client: a client that reads its responses slowly gets
  // its next requests answered later, not its responses dropped. While more
  // than MAX_CLIENT_BACKLOG of its responses wait (however long one
  // request's answer is, it is queued whole), its further requests are held
  // here unanswered, in order, and answered once its backlog is below that
  // again; at most MAX_HELD_REQUESTS of a client are held, further ones are
  // not answered. Other clients are not slowed.
  static constexpr std::size_t MAX_CLIENT_BACKLOG = 1024;
  static constexpr std::size_t MAX_HELD_REQUESTS = 256;
  struct HeldRequest {
    std::vector<uint8_t> packet;  // IPC header and message, as read
    sockaddr_in peer{};
  };
  // Whether the request from return socket `port` is held (or, held ones
  // being too many, not answered at all).
  bool hold_request(const uint8_t* packet, std::size_t length, const sockaddr_in& peer, uint16_t port);
  static uint32_t return_pid_of(const uint8_t* packet);
  // At the end of a turn: the held requests of clients that caught up.
  void answer_held_requests();
  // The client's responses not yet written, over the loops that carry it.
  std::size_t client_backlog(uint64_t key) const;
  // How often the held requests are looked at while there are any.
  static constexpr std::chrono::milliseconds HELD_RECHECK{2};
  std::map<uint64_t, std::deque<HeldRequest>> held_requests_;

  // Where the responses of a request go, and how: its client, the version
  // and header it came in, its trace record, the transport faults drawn for
  // it. Kept for a request whose final response the profile hands out later.
  struct Route {
    in_addr address{};
    uint16_t port = 0;
    int32_t wire_version = VERSION4;
    uint8_t header[sizeof(MESSAGE_HEADER)] = {};  // as the request came
    TracePeer trace;
    TransportPlan faults;
  };
  void poll_deferred();
  // Whether the same message from the same return socket was refused within
  // REFUSAL_MEMORY; remembers this refusal otherwise. A peer that sends a
  // refusal back as a request gets no second one.
  bool refused_before(const in_addr& address, int port, const uint8_t* message, std::size_t length);
  struct Refusal {
    in_addr address{};
    int port = 0;
    uint64_t digest = 0;
    Clock::time_point at;
  };
  static constexpr std::chrono::seconds REFUSAL_MEMORY{2};
  static constexpr std::size_t MAX_REFUSALS = 256;
  // The next request id in turn that no pending request holds, or 0 when
  // every one is held.
  MESSAGE_ID free_message_id() const;
  // Hands the responses of one request to enqueue, with the transport
  // faults of `plan` played on them, and records its final status; whether
  // the final response was among them.
  bool enqueue_answer(const in_addr& address, uint16_t port, ResponseList& responses, const TracePeer& trace,
                      const TransportPlan& plan, MESSAGE_ID message_id, uint64_t serial);
  // Every response leaves here, those of answer() and the later ones of
  // poll_deferred alike: the version 4 `responses` of request `message_id`
  // are lowered to the version it came in and handed to enqueue_answer.
  // What lowering notes goes to the log behind `note_prefix`. Whether the
  // final response was among them.
  bool send_responses(const Route& route, MESSAGE_ID message_id, ResponseList& responses, uint64_t serial,
                      const std::string& note_prefix);

  // Hands a response to the delivery loop of its client.
  void enqueue(const in_addr& address, uint16_t port, Pending pending);
  // Wakes each delivery thread that responses (or closes) were posted to
  // since it was last woken.
  void wake_delivery_threads();
  bool batch_wakes_ = false;
  // The loop that delivers to the client of `key`: the one that already
  // does, else this thread's own while it serves only a few clients, else
  // one of the delivery threads.
  DeliveryLoop& loop_for(uint64_t key);
  // Drops the routes of clients whose delivery thread is done with them.
  void forget_finished_routes();
  bool threaded() const { return options_.threads > 1; }
  // A client's return socket refuses connections: what waits for it is
  // forgotten, so that it never reaches whoever binds that port next.
  void forget_client(const in_addr& address, uint16_t port, std::size_t dropped);
  // A request names a return socket that an earlier request named with
  // another return process id: the port has a new owner. The earlier
  // owner's pending requests are cancelled and the responses that wait for
  // it dropped, so that none reaches the new owner.
  void note_return_owner(const in_addr& address, uint16_t port, uint32_t pid);
  // Return sockets and the process id that named each last; the oldest are
  // forgotten beyond this many.
  static constexpr std::size_t MAX_RETURN_OWNERS = 65536;
  std::unordered_map<uint64_t, uint32_t> return_owners_;
  std::deque<uint64_t> return_owner_order_;
  // Frees a descriptor for a new connection; false when none could be.
  bool make_room();

  ServerOptions options_;
  std::unique_ptr<Profile> profile_;
  TraceLog trace_;
  PcapWriter pcap_;
  EventLogOutput event_log_out_;
  int ssi_fd_ = -1;
  int el_fd_ = -1;
  int ssi_port_ = -1;
  int el_port_ = -1;
  char own_socket_[SOCKNAME_SIZE + 1] = {};
  uint32_t pid_ = 0;  // the process id in every trace record and outgoing header, asked for at start
  int wake_[2] = {-1, -1};
  EventLoop loop_;
  EventLoop::Watch* ssi_watch_ = nullptr;
  EventLoop::Watch* el_watch_ = nullptr;
  MESSAGE_ID next_message_id_ = 1;
  std::vector<in_addr> host_addresses_;
  std::vector<std::unique_ptr<Inbound>> inbound_;
  Clock::time_point accept_paused_until_{};
  // Descriptors, shared out from the process's limit at start: connections
  // being read, and connections delivering responses.
  std::size_t inbound_limit_ = 512;
  std::size_t delivery_limit_ = 512;
  std::size_t inbound_dropped_ = 0;  // closed to make room, not yet logged
  Clock::time_point inbound_dropped_logged_{};
  // The delivery loops, each with its share of the descriptors: the first
  // on this thread, one for each delivery thread.
  DeliveryShared delivery_shared_;
  std::vector<std::unique_ptr<DeliveryLoop>> loops_;
  std::vector<std::thread> loop_threads_;
  std::unordered_map<uint64_t, std::size_t> routes_;  // client key: its delivery thread's loop
  // What the delivery threads tell this thread (clients gone).
  LoopJobs loop_notices_;
  DeferredAnswers* deferred_ = nullptr;  // the profile, when it answers later too
  std::map<MESSAGE_ID, Route> outstanding_;
  std::deque<Refusal> refusals_;
  LoopJobs jobs_;
};

}  // namespace ssisim

#endif
