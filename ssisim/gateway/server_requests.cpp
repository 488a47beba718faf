// The gateway's requests: a message read whole, its trace and capture
// records, the checks of its return socket, the profile's answer, and the
// one route by which every response leaves for its client's delivery.
#include <cstring>

#include "acs_responses.h"
#include "cl_names.h"
#include "gateway/diagnostic.h"
#include "gateway/dispatch.h"
#include "gateway/server.h"
#include "gateway/wire.h"
#include "ipc_header.h"
#include "message_header.h"

namespace ssisim {

// Captures the packet first, then sorts it: event-log messages and inform messages are only
// logged, and the rest goes to handle_request. Such a request must hold at least IPC_HEADER_SIZE
// bytes, since handle_request copies the IPC header and subtracts its size from the length.
void Server::handle_message(const Inbound& in) {
  // Until the request is in the trace as well (handle_request).
  std::unique_lock<std::mutex> recording(delivery_shared_.record_mutex);
  // The password is blanked in a copy, because handle_request still needs the bytes as they
  // arrived. An event-log message is captured unchanged.
  if (pcap_.is_open()) {
    std::vector<uint8_t> captured(in.buffer, in.buffer + in.got);
    if (!in.event_log) blank_packet_password(captured.data(), captured.size());
    pcap_.record(PcapEndpoint{in.peer.sin_addr, ntohs(in.peer.sin_port)},
                 PcapEndpoint{in.local.sin_addr, ntohs(in.local.sin_port)}, captured.data(), captured.size());
  }
  if (in.event_log) {
    // text serves both outcomes: the formatted event when format_event_log succeeds, the reason
    // for ignoring the message when it fails.
    std::string text;
    if (format_event_log(in.buffer, in.got, text)) {
      log_event(text);
    } else {
      diagnostic("event-log message from %s ignored: %s", address_text(in.peer.sin_addr).c_str(), text.c_str());
    }
    return;
  }
  if (is_inform_message(in.buffer, in.got)) {
    log_event(format_inform(in.buffer, in.got));
    return;
  }
  // The lock goes along by reference, so that handle_request can release it as soon as the trace
  // record is made; on the two earlier returns it is released by its destructor.
  handle_request(in.buffer, in.got, in.peer, recording);
}

// Traces the request before checking it, so one that is dropped below still appears in the trace.
// What passes the checks is either queued by hold_request or answered at once by answer_checked.
void Server::handle_request(const uint8_t* packet, std::size_t length, const sockaddr_in& peer,
                            std::unique_lock<std::mutex>& recording) {
  IPC_HEADER ipc;
  std::memcpy(&ipc, packet, sizeof ipc);
  const uint8_t* message = packet + IPC_HEADER_SIZE;
  std::size_t message_length = length - IPC_HEADER_SIZE;
  int port = return_port(ipc);

  TracePeer from;
  from.address = peer.sin_addr;
  // A port that is not valid is traced as 0 instead of being squeezed into 16 bits.
  from.port = static_cast<uint16_t>(port > 0 ? port : 0);
  from.pid = ipc.return_pid;
  from.seq_num = ipc.seq_num;
  from.ssi_id = pid_;
  trace_.record(Direction::from_client, from, message, message_length);
  // Released before the checks and the answer, so whoever else needs record_mutex does not wait
  // for them.
  recording.unlock();

  if (port <= 0) {
    diagnostic("request from %s names no valid return socket; not answered", address_text(peer.sin_addr).c_str());
    return;
  }
  if (port == ssi_port_ || port == el_port_) {
    // Answering would feed the responses back in as requests, without end.
    diagnostic("request from %s names the simulator's own socket %d as return socket; not answered",
               address_text(peer.sin_addr).c_str(), port);
    return;
  }
  // The length test must come first, as it covers the read of message_options. The option bits
  // reveal acknowledgements and intermediate responses; a final response carries neither bit, so
  // only the module type can give it away.
  if (message_length >= sizeof(MESSAGE_HEADER) &&
      ((message[offsetof(MESSAGE_HEADER, message_options)] & (ACKNOWLEDGE | INTERMEDIATE)) != 0 ||
       ipc.module_type == TYPE_SSI || ipc.module_type == TYPE_CSI)) {
    // Another gateway's answer: answering it would start an exchange that
    // never ends.
    diagnostic("message from %s, socket %d, is itself a response (module type %s); dropped, not answered",
               address_text(peer.sin_addr).c_str(), port, cl_type(ipc.module_type.get()));
    return;
  }
  // True means the request is dealt with, whether queued or dropped, and must not be answered
  // here.
  if (hold_request(packet, length, peer, static_cast<uint16_t>(port))) return;
  answer_checked(packet, length, peer);
}

// Runs straight after the checks or later from answer_held_requests, so it works everything out
// again from the packet alone. It relies on handle_request having traced the request and found its
// port to be above 0.
void Server::answer_checked(const uint8_t* packet, std::size_t length, const sockaddr_in& peer) {
  IPC_HEADER ipc;
  std::memcpy(&ipc, packet, sizeof ipc);
  const uint8_t* message = packet + IPC_HEADER_SIZE;
  const std::size_t message_length = length - IPC_HEADER_SIZE;
  const int port = return_port(ipc);
  TracePeer from;
  from.address = peer.sin_addr;
  from.port = static_cast<uint16_t>(port);
  from.pid = ipc.return_pid;
  from.seq_num = ipc.seq_num;
  from.ssi_id = pid_;

  note_return_owner(peer.sin_addr, static_cast<uint16_t>(port), ipc.return_pid);
  const bool whole_header = message_length >= sizeof(MESSAGE_HEADER);
  // A message shorter than its header still gets an answer; its command then counts as 0 for the
  // fault plan.
  const auto command = static_cast<COMMAND>(whole_header ? load_be32(message + offsetof(MESSAGE_HEADER, command)) : 0);
  Answer answer;
  // The id is picked before the answer is made, because answer_request takes it, but it is used up
  // only if the request is accepted.
  MESSAGE_ID message_id = free_message_id();
  if (message_id == 0) {
    diagnostic("request from %s, socket %d: every request id is held by a pending request; not answered",
               address_text(peer.sin_addr).c_str(), port);
    return;
  }
  answer_request(*profile_, message, message_length, message_id, answer);
  // Comparing before adding keeps the id within 1 to last_message_id: with a last id of 5, request
  // 5 is followed by 1. A refused request leaves the counter alone, so the next request may get
  // the same id.
  if (answer.accepted)
    next_message_id_ = static_cast<MESSAGE_ID>(message_id >= options_.last_message_id ? 1 : message_id + 1);
  // The order of the tests matters: refused_before also remembers the message, so it may run only
  // for a refusal that has something to send. Returning here also keeps the notes of a repeated
  // refusal out of the diagnostics.
  if (!answer.accepted && !answer.responses.empty() && refused_before(peer.sin_addr, port, message, message_length)) {
    diagnostic("from %s, socket %d: the same message was refused a moment ago; the refusal is not sent again",
               address_text(peer.sin_addr).c_str(), port);
    return;
  }
  for (const std::string& note : answer.notes)
    diagnostic("from %s, socket %d: %s", address_text(peer.sin_addr).c_str(), port, note.c_str());
  const TransportPlan plan = options_.faults != nullptr ? options_.faults->transport(command) : TransportPlan{};
  // Stays 0 without a monitor or a whole header; enqueue_answer then reports the end of the
  // request by message id instead.
  uint64_t serial = 0;
  if (options_.monitor != nullptr && whole_header)
    serial = options_.monitor->received(answer.accepted ? message_id : 0, command,
                                        static_cast<int32_t>(load_be32(message + offsetof(MESSAGE_HEADER, version))),
                                        static_cast<uint16_t>(port), transport_plan_text(plan));
  // The route keeps its own copy of the message header, since later responses may be sent after
  // the packet's buffer is gone.
  Route route;
  route.address = peer.sin_addr;
  route.port = static_cast<uint16_t>(port);
  if (whole_header) {
    route.wire_version = static_cast<int32_t>(load_be32(message + offsetof(MESSAGE_HEADER, version)));
    std::memcpy(route.header, message, sizeof route.header);
  }
  route.trace = from;
  route.faults = plan;
  bool final_given = send_responses(route, answer.accepted ? message_id : 0, answer.responses, serial,
                                    "from " + address_text(peer.sin_addr) + ", socket " + std::to_string(port) + ": ");
  // The route must be stored before poll_deferred runs, because a response whose id is not in
  // outstanding_ is dropped there. A request that already got its final response needs no entry.
  if (deferred_ != nullptr && answer.accepted) {
    // The rest comes from poll_deferred; remember where it goes.
    if (!final_given) outstanding_[message_id] = route;
    poll_deferred();
  }
}

// Returns false only if nothing is queued for this client and its backlog is below the limit. Once
// a queue exists, new requests join it even if the backlog has since shrunk; otherwise they would
// overtake the older ones.
bool Server::hold_request(const uint8_t* packet, std::size_t length, const sockaddr_in& peer, uint16_t port) {
  const uint64_t key = destination_key(peer.sin_addr, port);
  auto held = held_requests_.find(key);
  // Behind the client's requests already held, or while its responses wait.
  if (held == held_requests_.end() && client_backlog(key) < MAX_CLIENT_BACKLOG) return false;
  if (held == held_requests_.end()) held = held_requests_.try_emplace(key).first;
  // Comparing with the last entry is enough: a change of process id empties the queue, so it only
  // ever holds requests of one process.
  if (!held->second.empty() && return_pid_of(held->second.back().packet.data()) != return_pid_of(packet)) {
    // The port has a new owner: nothing the earlier one asked may be
    // answered to it.
    diagnostic(
        "socket %d now belongs to another process: %zu requests of the earlier one that waited are not "
        "answered",
        static_cast<int>(port), held->second.size());
    held->second.clear();
  }
  // Tested after the change of owner, so a full queue left by the earlier process does not cost
  // the new one its request.
  if (held->second.size() >= MAX_HELD_REQUESTS) {
    diagnostic("from %s, socket %d: %zu requests already wait for this client to read its responses; not answered",
               address_text(peer.sin_addr).c_str(), static_cast<int>(port), held->second.size());
    return true;
  }
  // The packet is copied because it has to outlast this call.
  held->second.push_back(HeldRequest{std::vector<uint8_t>(packet, packet + length), peer});
  return true;
}

// The packet must hold a whole IPC header. Copying it out avoids reading a structure from a byte
// buffer that may not be aligned for it.
uint32_t Server::return_pid_of(const uint8_t* packet) {
  IPC_HEADER ipc;
  std::memcpy(&ipc, packet, sizeof ipc);
  return ipc.return_pid;
}

// Calls answer_checked rather than handle_request, because a held request is already traced and
// checked and would otherwise be queued again. The backlog is read anew before each answer, as the
// previous one may have raised it.
void Server::answer_held_requests() {
  for (auto it = held_requests_.begin(); it != held_requests_.end();) {
    const uint64_t key = it->first;
    // Answered in the order they came, while the client keeps up.
    while (!it->second.empty() && client_backlog(key) < MAX_CLIENT_BACKLOG) {
      HeldRequest request = std::move(it->second.front());
      it->second.pop_front();
      answer_checked(request.packet.data(), request.packet.size(), request.peer);
    }
    // A drained entry has to go, since hold_request takes its mere presence as a reason to queue.
    // erase returns the next entry, so the walk goes on.
    it = it->second.empty() ? held_requests_.erase(it) : std::next(it);
  }
}

// Without an entry in routes_, only the first loop's backlog for this client counts.
std::size_t Server::client_backlog(uint64_t key) const {
  std::size_t n = loops_.front()->backlog(key);
  auto route = routes_.find(key);
  if (route != routes_.end()) n += loops_[route->second]->backlog(key);
  return n;
}

// Tests and remembers in one step: a message not found is added, so calling this twice for one
// refusal would make the second call return true.
bool Server::refused_before(const in_addr& address, int port, const uint8_t* message, std::size_t length) {
  // FNV-1a over the message: the same bytes from the same return socket.
  uint64_t digest = 14695981039346656037ull;
  // The product wraps at 64 bits, as FNV-1a expects. Only the digest is kept, not the message.
  for (std::size_t i = 0; i < length; ++i) digest = (digest ^ message[i]) * 1099511628211ull;
  const Clock::time_point now = Clock::now();
  while (!refusals_.empty() && (refusals_.front().at + REFUSAL_MEMORY <= now || refusals_.size() > MAX_REFUSALS))
    refusals_.pop_front();
  for (Refusal& r : refusals_) {
    if (r.address.s_addr == address.s_addr && r.port == port && r.digest == digest) {
      // Renewing the time means that a message repeated at intervals shorter than REFUSAL_MEMORY
      // stays suppressed while its entry is kept.
      r.at = now;
      return true;
    }
  }
  refusals_.push_back(Refusal{address, port, digest, now});
  return false;
}

// Tries the ids from next_message_id_ on, each at most once, and returns 0 if all are taken. With
// a last id of 3, a next id of 3, and 3 and 1 in use, it tries 3, wraps to 1 and returns 2.
// Nothing is reserved; answer_checked moves the counter on.
MESSAGE_ID Server::free_message_id() const {
  const unsigned last = options_.last_message_id > 0 ? options_.last_message_id : 1;
  unsigned id = next_message_id_;
  for (unsigned tried = 0; tried < last; ++tried, ++id) {
    if (id == 0 || id > last) id = 1;
    const auto candidate = static_cast<MESSAGE_ID>(id);
    if (outstanding_.count(candidate) == 0 && (deferred_ == nullptr || !deferred_->holds(candidate))) return candidate;
  }
  return 0;
}

// Sends the responses that have become due along the routes kept by answer_checked. An entry is
// erased once its final response is handed on, which also ends its claim on the message id.
void Server::poll_deferred() {
  if (deferred_ == nullptr) return;
  std::vector<DeferredAnswers::Deferred> ready;
  deferred_->poll_deferred(Clock::now(), ready);
  for (DeferredAnswers::Deferred& d : ready) {
    auto it = outstanding_.find(d.message_id);
    if (it == outstanding_.end()) {
      diagnostic("a later response to request %u, which is not pending, dropped", static_cast<unsigned>(d.message_id));
      continue;
    }
    ResponseList responses;
    responses.push_back(std::move(d.response));
    // Serial 0 makes the monitor look the request up by its message id.
    if (send_responses(it->second, d.message_id, responses, 0, "request " + std::to_string(d.message_id) + ": "))
      outstanding_.erase(it);
  }
}

// Returns whether a final response was among them, even if the fault plan keeps it from being
// sent, so the caller still treats the request as finished. The responses are moved from and must
// not be used afterwards.
bool Server::enqueue_answer(const in_addr& address, uint16_t port, ResponseList& responses, const TracePeer& trace,
                            const TransportPlan& plan, MESSAGE_ID message_id, uint64_t serial) {
  bool final_given = false;
  for (Response& r : responses) {
    const uint8_t message_options = r[offsetof(MESSAGE_HEADER, message_options)];
    const bool is_final = (message_options & (ACKNOWLEDGE | INTERMEDIATE)) == 0;
    final_given = final_given || is_final;
    if (is_final && options_.monitor != nullptr) {
      // The status is read before the response is moved away below. A final response too short to
      // hold one is reported as STATUS_PENDING.
      constexpr std::size_t status_at = sizeof(MESSAGE_HEADER) + offsetof(RESPONSE_STATUS, status);
      const STATUS status = r.size() >= status_at + sizeof(STATUS)
                                ? static_cast<STATUS>(load_be32(r.data() + status_at))
                                : STATUS_PENDING;
      if (serial != 0)
        options_.monitor->finished(serial, status);
      else
        options_.monitor->finished_request(message_id, status);
    }
    // no_final wins over final_twice, and an intermediate response goes out once. Only a final
    // response is cut short; the slow delivery settings apply to all kinds.
    int copies = 1;
    if (((message_options & ACKNOWLEDGE) != 0 && plan.no_ack) || (is_final && plan.no_final)) copies = 0;
    if (is_final && plan.final_twice && !plan.no_final) copies = 2;
    Pending pending{std::move(r), trace, is_final ? plan.cut_after : 0, plan.slow_piece, plan.slow_pause_ms};
    if (copies == 2) enqueue(address, port, pending);
    if (copies > 0) enqueue(address, port, std::move(pending));
  }
  return final_given;
}

// The common way out for immediate and deferred responses. The request is rebuilt from the header
// in the route, so lower_responses sees no body, and the route must stay in place during the call.
bool Server::send_responses(const Route& route, MESSAGE_ID message_id, ResponseList& responses, uint64_t serial,
                            const std::string& note_prefix) {
  Request request;
  request.message = route.header;
  request.length = sizeof route.header;
  request.message_id = message_id;
  request.wire_version = route.wire_version;
  ResponseList lowered;
  std::vector<std::string> notes;
  lower_responses(request, route.wire_version, responses, lowered, notes);
  for (const std::string& note : notes) diagnostic("%s%s", note_prefix.c_str(), note.c_str());
  return enqueue_answer(route.address, route.port, lowered, route.trace, route.faults, message_id, serial);
}

}  // namespace ssisim
