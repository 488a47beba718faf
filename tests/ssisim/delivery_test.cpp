// Delivery of a profile's responses, with the server in this process (its
// responses leaving from its own thread and from delivery threads) and a
// scripted profile: order, a connection for each response, at most a few of
// them open to a client at once, responses the request's version cannot
// carry, responses too large for a message.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gateway/server.h"
#include "library/config.h"
#include "loopback.h"
#include "sim_process.h"

using namespace ssisim;
using namespace ssisim_test;

namespace {

constexpr std::size_t H = sizeof(MESSAGE_HEADER);

// Answers a query with an acknowledgement, `intermediates` intermediate
// responses numbered in their status field, and a final response; a query
// of volumes gets a response too large for a message before its final one.
class ScriptedProfile final : public Profile {
 public:
  explicit ScriptedProfile(int intermediates) : intermediates_(intermediates) {}
  const char* name() const override { return "scripted"; }
  void answer(const Request& request, ResponseList& responses) override {
    responses.push_back(make_acknowledge(request));
    uint8_t body[48] = {};
    store_be32(body + 40, load_be32(request.body()));  // the queried type
    for (int i = 0; i < intermediates_; ++i) {
      store_be32(body, static_cast<uint32_t>(1000 + i));
      responses.push_back(make_intermediate(request, body, sizeof body));
    }
    if (load_be32(request.body()) == static_cast<uint32_t>(TYPE_VOLUME)) {
      Bytes huge(MAX_RESPONSE_SIZE + 1 - H, 0);
      responses.push_back(make_final(request, huge.data(), huge.size()));
    }
    store_be32(body, STATUS_SUCCESS);
    // A port query is answered with a body that names another TYPE, one
    // without a form in the older versions.
    if (load_be32(request.body()) == static_cast<uint32_t>(TYPE_PORT)) store_be32(body + 40, TYPE_VOLUME_RANGE);
    responses.push_back(make_final(request, body, sizeof body));
  }

 private:
  int intermediates_;
};

// Acknowledges at once and gives the final response 200 ms later, through
// the deferred answers; also hands out a response to a request that does
// not exist.
class LaterProfile final : public Profile, public DeferredAnswers {
 public:
  const char* name() const override { return "later"; }
  void answer(const Request& request, ResponseList& responses) override {
    responses.push_back(make_acknowledge(request));
    uint8_t body[48] = {};
    store_be32(body + 40, load_be32(request.body()));
    pending_.push_back({request.message_id, make_final(request, body, sizeof body)});
    pending_.push_back({static_cast<MESSAGE_ID>(request.message_id + 100), make_final(request, body, sizeof body)});
    due_ = Clock::now() + std::chrono::milliseconds(200);
  }
  std::optional<Clock::time_point> next_deadline() const override {
    return pending_.empty() ? std::nullopt : std::optional<Clock::time_point>(due_);
  }
  void poll_deferred(Clock::time_point now, std::vector<Deferred>& out) override {
    if (pending_.empty() || now < due_) return;
    for (Deferred& d : pending_) out.push_back(std::move(d));
    pending_.clear();
  }

 private:
  std::vector<Deferred> pending_;
  Clock::time_point due_;
};

// The requests a profile was told to abandon, their client being gone.
std::mutex st_abandoned_mutex;
std::vector<MESSAGE_ID> st_abandoned;

// Acknowledges every request; a drive query stays pending until its final
// response 300 ms later, every other request is answered at once. An
// abandoned request is only noted: its final still comes, for the core to
// drop.
class HoldingProfile final : public Profile, public DeferredAnswers {
 public:
  const char* name() const override { return "holding"; }
  void answer(const Request& request, ResponseList& responses) override {
    responses.push_back(make_acknowledge(request));
    uint8_t body[48] = {};
    store_be32(body + 40, load_be32(request.body()));
    if (load_be32(request.body()) != static_cast<uint32_t>(TYPE_DRIVE)) {
      responses.push_back(make_final(request, body, sizeof body));
      return;
    }
    held_.push_back(
        {Clock::now() + std::chrono::milliseconds(300), {request.message_id, make_final(request, body, sizeof body)}});
  }
  std::optional<Clock::time_point> next_deadline() const override {
    std::optional<Clock::time_point> next;
    for (const auto& [due, d] : held_)
      if (!next || due < *next) next = due;
    return next;
  }
  void abandon(MESSAGE_ID message_id) override {
    std::lock_guard<std::mutex> lock(st_abandoned_mutex);
    st_abandoned.push_back(message_id);
  }
  void poll_deferred(Clock::time_point now, std::vector<Deferred>& out) override {
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      out.push_back(std::move(it->second));
      it = held_.erase(it);
    }
  }

 private:
  std::vector<std::pair<Clock::time_point, Deferred>> held_;
};

// Threads the servers of the running test carry their connections on (the
// test's parameter): every case runs with the responses leaving from the
// server's own thread and from delivery threads (all of them, also those
// of the first clients), these woken once per response or once per turn.
struct Threading {
  int threads = 1;
  bool batched_wakes = false;
};
Threading st_threading;

class InProcessServer {
 public:
  explicit InProcessServer(int intermediates) : InProcessServer(std::make_unique<ScriptedProfile>(intermediates)) {}
  explicit InProcessServer(std::unique_ptr<Profile> profile, ServerOptions o = {}) {
    o.ssi_socket = "0";
    o.event_log = false;
    o.threads = st_threading.threads;
    if (st_threading.batched_wakes) o.batch_wakes_from = 0;
    o.own_clients = 0;
    // Every message is recorded too, from whichever thread sends it.
    o.trace_file = records_.file("trace");
    o.pcap_file = records_.file("capture.pcap");
    server_ = std::make_unique<Server>(o, std::move(profile));
    std::string error;
    ok_ = server_->start(error);
    if (ok_) thread_ = std::thread([this] { server_->run(); });
  }
  ~InProcessServer() {
    if (ok_) {
      server_->stop();
      thread_.join();
      EXPECT_TRUE(server_->records_complete());
    }
  }
  bool ok() const { return ok_; }
  int port() const { return server_->ssi_port(); }

 private:
  tolma_test::TempDir records_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  bool ok_ = false;
};

Bytes query(TYPE type, int32_t version, int return_port, uint16_t packet_id = 7) {
  QUERY_REQUEST q{};
  q.type = type;
  return with_ipc(message(COMMAND_QUERY, version, &q, sizeof q, EXTENDED, 0, packet_id), return_port);
}

// A query of the storage server's state, the body of a request.
QUERY_REQUEST st_server_query() {
  QUERY_REQUEST q{};
  q.type = TYPE_STORAGE_SERVER;
  return q;
}

// Takes every connection waiting in `listener`'s backlog without blocking.
std::vector<int> accept_waiting(int listener) {
  std::vector<int> taken;
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 0) != 1) return taken;
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) return taken;
    taken.push_back(c);
  }
}

// Reads one message until the server ends its side; the connection stays
// open.
Bytes read_to_end(int c) {
  Bytes out;
  uint8_t piece[4096];
  for (;;) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, 5000) != 1) return out;
    ssize_t r = read(c, piece, sizeof piece);
    if (r <= 0) return out;
    out.insert(out.end(), piece, piece + r);
  }
}

// The intermediate responses' numbers, in the order received.
std::vector<int> intermediate_numbers(const std::vector<Bytes>& got) {
  std::vector<int> numbers;
  for (const Bytes& m : got)
    if ((options_of(m) & INTERMEDIATE) != 0) numbers.push_back(status_of(m));
  return numbers;
}

std::vector<int> numbers_from_1000(int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(1000 + i);
  return numbers;
}

uint16_t packet_id_of(const Bytes& m) { return m.size() >= 58 ? load_be16(m.data() + 56) : 0; }
// The request id an acknowledgement carries behind its status.
uint16_t message_id_of(const Bytes& m) { return m.size() >= 266 ? load_be16(m.data() + 264) : 0; }

std::string st_threading_name(const ::testing::TestParamInfo<Threading>& param) {
  if (param.param.threads == 1) return "OneThread";
  return std::to_string(param.param.threads) + (param.param.batched_wakes ? "ThreadsWokenPerTurn" : "Threads");
}

class SsisimDelivery : public ::testing::TestWithParam<Threading> {
 protected:
  void SetUp() override { st_threading = GetParam(); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Threads, SsisimDelivery,
                         ::testing::Values(Threading{1, false}, Threading{4, false}, Threading{4, true}),
                         st_threading_name);

TEST_P(SsisimDelivery, ResponsesLeaveInOrderEachOverItsOwnConnection) {
  InProcessServer server(20);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port())));

  std::vector<Bytes> got = client.receive_until_final();
  ASSERT_EQ(got.size(), 22u);
  EXPECT_EQ(options_of(got[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(20));
  EXPECT_TRUE(is_final(got[21]));
  // Every message carries a sequence number of its own, rising.
  for (std::size_t i = 1; i < got.size(); ++i)
    EXPECT_GT(load_be32(got[i].data() + 12), load_be32(got[i - 1].data() + 12));
}

// Several clients at once, more than the server's own thread keeps: each
// gets all of its responses, in order, and none of another's.
TEST_P(SsisimDelivery, ClientsServedAtOnceEachGetTheirOwnInOrder) {
  InProcessServer server(20);
  ASSERT_TRUE(server.ok());
  std::vector<ClientSocket> clients(5);
  for (std::size_t i = 0; i < clients.size(); ++i)
    ASSERT_TRUE(
        send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, clients[i].port(), static_cast<uint16_t>(30 + i))));
  for (std::size_t i = 0; i < clients.size(); ++i) {
    std::vector<Bytes> got = clients[i].receive_until_final();
    ASSERT_EQ(got.size(), 22u) << "client " << i;
    EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(20)) << "client " << i;
    for (const Bytes& m : got) EXPECT_EQ(packet_id_of(m), 30 + i) << "client " << i << " got another's response";
  }
}

// A client's listen backlog holds 5: the server keeps at most 4 of its
// connections to a client open until the client closes them, so that a
// client that is slow to take them never finds its backlog overflowing.
TEST_P(SsisimDelivery, AtMostFourConnectionsStayOpenUntilTheClientClosesThem) {
  InProcessServer server(8);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port())));
  usleep(300000);  // the client takes nothing for a while
  std::vector<int> open = accept_waiting(client.listener());
  EXPECT_EQ(open.size(), 4u) << "connections waiting in the client's backlog";
  // Taken off the backlog but not closed, they still fill the window.
  usleep(300000);
  EXPECT_TRUE(accept_waiting(client.listener()).empty());
  std::vector<Bytes> got;
  for (int c : open) got.push_back(read_to_end(c));
  // Each close lets one more in.
  for (int round = 0; round < 2; ++round) {
    close(open.front());
    open.erase(open.begin());
    pollfd p{client.listener(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    usleep(100000);  // time for a second one, were it let in
    std::vector<int> more = accept_waiting(client.listener());
    ASSERT_EQ(more.size(), 1u);
    got.push_back(read_to_end(more[0]));
    open.push_back(more[0]);
  }
  for (int c : open) close(c);
  for (const Bytes& m : client.receive_until_final()) got.push_back(m);
  // Nothing lost, nothing out of order.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(options_of(got[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(8));
  EXPECT_TRUE(is_final(got[9]));
}

// A client that reads its responses but never closes a connection still gets
// all of them, in order: each connection gives up its room once the close
// wait has passed.
TEST_P(SsisimDelivery, AClientThatNeverClosesStillGetsEveryResponse) {
  ServerOptions o;
  o.close_timeout_ms = 200;
  InProcessServer server(std::make_unique<ScriptedProfile>(10), o);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port())));
  std::vector<int> open;
  std::vector<Bytes> got;
  while (got.size() < 12) {
    pollfd p{client.listener(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    int c = accept(client.listener(), nullptr, nullptr);
    if (c < 0) break;
    open.push_back(c);
    got.push_back(read_to_end(c));
  }
  for (int c : open) close(c);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(10));
  EXPECT_TRUE(is_final(got[11]));
}

// Connections in TIME_WAIT in this network namespace with local port
// `local` or remote port `remote` (0: either matches nothing). Counted by
// the kernel's socket dump with a filter (ss), which sees the table in one
// pass: /proc/net/tcp is read a page at a time while other tests' sockets
// come and go, and then shows some entries twice and others not at all.
int time_waits(int local, int remote) {
  std::string filter;
  if (local != 0) filter = "sport = :" + std::to_string(local);
  if (remote != 0) filter += (filter.empty() ? "" : " or ") + std::string("dport = :") + std::to_string(remote);
  if (filter.empty()) return 0;
  // A fixed command line with nothing in it but port numbers.
  FILE* dump = popen(("ss -Htan state time-wait '( " + filter + " )'").c_str(), "r");  // NOLINT(cert-env33-c)
  if (dump == nullptr) return -1;
  char line[512];
  int count = 0;
  while (std::fgets(line, sizeof line, dump) != nullptr) ++count;
  return pclose(dump) == 0 ? count : -1;
}

// A client that reads each message by its byte count and closes, as the
// client library does, closes first: the TIME_WAIT of each response's
// connection is the client's, and the connections that brought the
// requests leave none either. The simulator, which connects to every
// client for every response, keeps none.
TEST_P(SsisimDelivery, TheSimulatorKeepsNoTimeWait) {
  ServerOptions o;
  o.peer_close_grace_ms = 5000;  // however loaded the machine, the client closes within it
  InProcessServer server(std::make_unique<ScriptedProfile>(3), o);
  ASSERT_TRUE(server.ok());
  // A client port that no earlier connection left in TIME_WAIT, so that what
  // is counted at it is this test's alone: earlier ones would end or be
  // taken over by new connections while it runs.
  std::vector<std::unique_ptr<ClientSocket>> clients;
  do {
    clients.push_back(std::make_unique<ClientSocket>());
  } while (clients.size() < 50 &&
           (time_waits(clients.back()->port(), 0) > 0 || time_waits(0, clients.back()->port()) > 0));
  ClientSocket& client = *clients.back();
  // Other tests' connections may have used these port numbers a moment ago.
  const int earlier_at_server = time_waits(server.port(), 0);
  const int earlier_to_client = time_waits(0, client.port());
  const int earlier_at_client = time_waits(client.port(), 0);
  for (uint16_t id = 1; id <= 10; ++id) {
    ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port(), id)));
    std::vector<Bytes> got = client.receive_until_final();
    ASSERT_EQ(got.size(), 5u);
    ASSERT_TRUE(is_final(got.back()));
  }
  // A client's end enters TIME_WAIT once the simulator has seen its close
  // and closed too: on a loaded machine that may take a moment, and a close
  // the simulator missed comes at the latest with its grace, 5 s after the
  // write (both orders leave the TIME_WAIT with the client). Now and then
  // the kernel ends one of them early (49 of 50 once in some thirty loaded
  // runs, with none on the simulator's side): the client's side is asked for
  // most of them, the simulator's for none at all.
  for (int waited_ms = 0; time_waits(client.port(), 0) < earlier_at_client + 50 && waited_ms < 12000; waited_ms += 20)
    usleep(20000);
  EXPECT_GE(time_waits(client.port(), 0), earlier_at_client + 45) << "the client's ends of the responses' connections";
  EXPECT_LE(time_waits(server.port(), 0), earlier_at_server) << "the connections that brought the requests";
  EXPECT_LE(time_waits(0, client.port()), earlier_to_client) << "the simulator's ends of the responses' connections";
}

// A client that reads each response to the end of its connection, waiting
// for the simulator to end it, gets every response in order; it waits for
// the first few, not for every one.
TEST_P(SsisimDelivery, AClientThatReadsToTheEndIsNotKeptWaitingForEachResponse) {
  ServerOptions o;
  o.peer_close_grace_ms = 1000;
  InProcessServer server(std::make_unique<ScriptedProfile>(30), o);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port())));
  std::vector<Bytes> got;
  while (got.size() < 32) {
    pollfd p{client.listener(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    int c = accept(client.listener(), nullptr, nullptr);
    if (c < 0) break;
    got.push_back(read_to_end(c));
    close(c);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.size(), 32u);
  EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(30));
  EXPECT_TRUE(is_final(got.back()));
  // Each window of 4 waiting out the grace would take 8 s.
  EXPECT_LT(took, std::chrono::seconds(4));
}

// A query of every volume sends hundreds of responses to one client, whose
// backlog holds 5: they all arrive, in order.
TEST_P(SsisimDelivery, HundredsOfResponsesReachAClientWithABacklogOfFive) {
  InProcessServer server(400);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, client.port())));
  std::vector<Bytes> got = client.receive_until_final(5000, 500);
  ASSERT_EQ(got.size(), 402u);
  EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(400));
  EXPECT_TRUE(is_final(got[401]));
}

// More responses than a client's backlog may hold: none is dropped. A
// client that does not read for a while gets the whole answer to its first
// request, final included, then the whole answer to the next it sent
// meanwhile (held until it caught up), in order; another client is answered
// while the first one reads nothing.
TEST_P(SsisimDelivery, AClientThatReadsSlowlyGetsEveryResponseAndSlowsNoOther) {
  constexpr int intermediates = 1500;  // above the 1,024 a client's backlog holds
  InProcessServer server(intermediates);
  ASSERT_TRUE(server.ok());
  ClientSocket slow;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, slow.port(), 1)));
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, slow.port(), 2)));

  ClientSocket other;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, other.port(), 3)));
  std::vector<Bytes> others = other.receive_until_final(5000, intermediates + 2);
  ASSERT_EQ(others.size(), intermediates + 2u) << "the other client waited for the slow one";
  EXPECT_TRUE(is_final(others.back()));

  for (uint16_t packet_id : {1, 2}) {
    std::vector<Bytes> got = slow.receive_until_final(5000, intermediates + 2);
    ASSERT_EQ(got.size(), intermediates + 2u) << "request " << packet_id;
    EXPECT_EQ(options_of(got.front()) & ACKNOWLEDGE, ACKNOWLEDGE);
    EXPECT_EQ(intermediate_numbers(got), numbers_from_1000(intermediates)) << "request " << packet_id;
    EXPECT_TRUE(is_final(got.back())) << "request " << packet_id;
    for (const Bytes& m : got) ASSERT_EQ(packet_id_of(m), packet_id) << "answers out of order";
  }
}

TEST_P(SsisimDelivery, ResponsesThatCannotBeSentAreReplacedOrDropped) {
  InProcessServer server(0);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  // A response too large for a message is dropped; the rest arrive.
  ASSERT_TRUE(send_to(server.port(), query(TYPE_VOLUME, VERSION4, client.port())));
  std::vector<Bytes> got = client.receive_until_final();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(status_of(got[1]), STATUS_SUCCESS);

  // A final body that version 3 cannot carry ends the request with a final
  // response that says so; in version 4 it goes out as it is.
  ASSERT_TRUE(send_to(server.port(), query(TYPE_PORT, VERSION3, client.port())));
  got = client.receive_until_final();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(status_of(got[1]), STATUS_INVALID_TYPE);
  EXPECT_EQ(version_of(got[1]), VERSION3);
  ASSERT_TRUE(send_to(server.port(), query(TYPE_PORT, VERSION4, client.port())));
  got = client.receive_until_final();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(status_of(got[1]), STATUS_SUCCESS);
}

TEST_P(SsisimDelivery, LaterAnswersGoToTheRequestInItsVersion) {
  InProcessServer server(std::make_unique<LaterProfile>());
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION3, client.port())));
  std::vector<Bytes> got = client.receive_until_final();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(options_of(got[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_TRUE(is_final(got[1]));
  EXPECT_EQ(version_of(got[1]), VERSION3);
  // the server entry behind a count, as version 3 has it
  EXPECT_EQ(got[1].size(), 300u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // The response to a request that is not pending went nowhere.
  EXPECT_TRUE(client.receive(300).empty());
}

// Request ids start again at 1 after the last one. An id that a pending
// request still holds is passed over, so that the pending request's answer
// still goes to its own client and a new request gets answers of its own.
TEST_P(SsisimDelivery, RequestIdsWrapAroundThePendingOnes) {
  ServerOptions o;
  o.last_message_id = 3;
  InProcessServer server(std::make_unique<HoldingProfile>(), o);
  ASSERT_TRUE(server.ok());
  ClientSocket first, second;
  ASSERT_TRUE(send_to(server.port(), query(TYPE_DRIVE, VERSION4, first.port(), 11)));  // pending, id 1
  Bytes first_ack = first.receive();
  ASSERT_EQ(options_of(first_ack) & ACKNOWLEDGE, ACKNOWLEDGE);
  // Two quick requests take ids 2 and 3; the next one comes round to 1.
  for (uint16_t packet : {21, 22}) {
    ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, second.port(), packet)));
    ASSERT_EQ(second.receive_until_final().size(), 2u);
  }
  ASSERT_TRUE(send_to(server.port(), query(TYPE_DRIVE, VERSION4, second.port(), 23)));
  std::vector<Bytes> second_got = second.receive_until_final();
  std::vector<Bytes> first_got = first.receive_until_final();
  ASSERT_EQ(second_got.size(), 2u);
  EXPECT_NE(message_id_of(second_got[0]), message_id_of(first_ack));
  for (const Bytes& m : second_got) EXPECT_EQ(packet_id_of(m), 23) << "the second client got another's answer";
  ASSERT_EQ(first_got.size(), 1u) << "the first client's final response went elsewhere";
  EXPECT_TRUE(is_final(first_got[0]));
  EXPECT_EQ(packet_id_of(first_got[0]), 11);
}

// A return socket that refuses the connection belongs to a client that is
// gone: its responses are dropped at once, not kept for whichever process
// binds that port next.
TEST_P(SsisimDelivery, ResponsesToAClientThatIsGoneAreNotKeptForTheNextOwnerOfItsPort) {
  InProcessServer server(0);
  ASSERT_TRUE(server.ok());
  int port = 0;
  {
    ClientSocket gone;
    port = gone.port();
  }  // the client exits before its answer comes
  ASSERT_TRUE(send_to(server.port(), query(TYPE_STORAGE_SERVER, VERSION4, port)));
  usleep(150000);  // the first delivery attempt has been refused by now
  int next_owner = tolma_test::listen_loopback({.port = port, .reuse_address = true}, 5).fd;
  ASSERT_GE(next_owner, 0);
  pollfd p{next_owner, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 2500), 0) << "the gone client's response reached the next owner of its port";
  close(next_owner);
}

// A client killed while its request is pending leaves its port to the next
// process that binds it. That process's first request names the port with
// another return process id: the earlier owner's pending request is
// cancelled, and its final response never reaches the new owner, who gets
// its own answers only.
TEST_P(SsisimDelivery, ANewOwnerOfAReturnSocketGetsNothingOfTheEarlierOwner) {
  {
    std::lock_guard<std::mutex> lock(st_abandoned_mutex);
    st_abandoned.clear();
  }
  InProcessServer server(std::make_unique<HoldingProfile>());
  ASSERT_TRUE(server.ok());
  auto request = [&](TYPE type, int port, uint32_t pid) {
    QUERY_REQUEST q{};
    q.type = type;
    return send_to(server.port(),
                   with_ipc(message(COMMAND_QUERY, VERSION4, &q, sizeof q, EXTENDED, 0, 1), port, 0, pid));
  };
  // Return sockets bound as the client library binds them (address reuse),
  // so that a new one can take the port at once.
  tolma_test::LoopbackSocket killed = tolma_test::listen_loopback({.reuse_address = true}, 5);
  ASSERT_GE(killed.fd, 0);
  const int port = killed.port;
  ASSERT_TRUE(request(TYPE_DRIVE, port, 1111));  // pending for 300 ms
  pollfd ack_waiting{killed.fd, POLLIN, 0};
  ASSERT_EQ(poll(&ack_waiting, 1, 5000), 1);
  std::vector<int> acks = accept_waiting(killed.fd);
  ASSERT_EQ(acks.size(), 1u);
  const MESSAGE_ID earlier = message_id_of(read_to_end(acks[0]));
  ASSERT_NE(earlier, 0);
  close(acks[0]);
  close(killed.fd);
  const int next_owner = tolma_test::listen_loopback({.port = port, .reuse_address = true}, 5).fd;
  ASSERT_GE(next_owner, 0);
  ASSERT_TRUE(request(TYPE_STORAGE_SERVER, port, 2222));
  // What reaches the new owner until well after the earlier final was due.
  std::vector<Bytes> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    const int left = ms_until(until, std::chrono::steady_clock::now());
    pollfd p{next_owner, POLLIN, 0};
    if (left == 0 || poll(&p, 1, left) != 1) break;
    for (int c : accept_waiting(next_owner)) {
      got.push_back(read_to_end(c));
      close(c);
    }
  }
  close(next_owner);
  ASSERT_EQ(got.size(), 2u) << "the earlier owner's final response reached the new owner";
  EXPECT_EQ(options_of(got[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_NE(message_id_of(got[0]), earlier);
  ASSERT_TRUE(is_final(got[1]));
  EXPECT_EQ(load_be32(got[1].data() + IPC_HEADER_SIZE + H + 40), static_cast<uint32_t>(TYPE_STORAGE_SERVER));
  std::lock_guard<std::mutex> lock(st_abandoned_mutex);
  EXPECT_EQ(st_abandoned, std::vector<MESSAGE_ID>{earlier});
}

// The responses still queued for a return socket's earlier owner are
// dropped when a request names it with another return process id: the new
// owner gets its own answers after the 4 that were already written, none of
// the rest. (One listening socket plays both owners here.)
TEST_P(SsisimDelivery, ResponsesQueuedForTheEarlierOwnerOfAReturnSocketAreDropped) {
  InProcessServer server(20);
  ASSERT_TRUE(server.ok());
  ClientSocket client;
  ASSERT_TRUE(send_to(server.port(),
                      with_ipc(message(COMMAND_QUERY, VERSION4, st_server_query(), EXTENDED), client.port(), 0, 1111)));
  usleep(300000);  // 4 written into the backlog, 18 queued behind them
  ASSERT_TRUE(send_to(server.port(),
                      with_ipc(message(COMMAND_QUERY, VERSION4, st_server_query(), EXTENDED), client.port(), 0, 2222)));
  usleep(300000);
  // Taken off one by one, each closed at once: every response still queued
  // would come now.
  std::vector<Bytes> got;
  for (;;) {
    std::vector<int> waiting = accept_waiting(client.listener());
    if (waiting.empty()) {
      pollfd p{client.listener(), POLLIN, 0};
      if (poll(&p, 1, 500) != 1) break;
      continue;
    }
    for (int c : waiting) {
      got.push_back(read_to_end(c));
      close(c);
    }
  }
  ASSERT_EQ(got.size(), 4u + 22u) << "responses of the earlier owner came after the owner changed";
  EXPECT_EQ(options_of(got[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_EQ(intermediate_numbers(std::vector<Bytes>(got.begin(), got.begin() + 4)), numbers_from_1000(3));
  std::vector<Bytes> own(got.begin() + 4, got.end());
  EXPECT_EQ(options_of(own[0]) & ACKNOWLEDGE, ACKNOWLEDGE);
  EXPECT_EQ(intermediate_numbers(own), numbers_from_1000(20));
  EXPECT_TRUE(is_final(own.back()));
}
