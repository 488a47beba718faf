// Answers that do not fit the request: tlx ends with status 3 and the
// reason, and prints nothing as a success.
//
// The client library logs why it refused a response, and a log line waits
// for the event logger on socket 50001 for many seconds when none listens;
// this test runs one that takes and drops every line.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "acs_responses.h"
#include "fake_gateway.h"
#include "ipc_header.h"
#include "loopback.h"
#include "message_header.h"
#include "tlx_fixture.h"

namespace {

using tolma_test::Bytes;

// Takes every connection to socket 50001, at whichever address of this host
// the library sends to, and reads it to its end.
class EventLogSink {
 public:
  EventLogSink() {
    fd_ = tolma_test::listen_loopback({.port = 50001, .reuse_address = true}, 5).fd;
    ok_ = fd_ >= 0;
    if (ok_) thread_ = std::thread([this] { serve(); });
  }
  ~EventLogSink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char buffer[4096];
      pollfd r{c, POLLIN, 0};
      while (poll(&r, 1, 1000) == 1 && read(c, buffer, sizeof buffer) > 0) {
      }
      close(c);
    }
  }
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A final response to `request` (its packet id, access id and command come
// back) with `body`, cut to `length` bytes when that is not 0.
Bytes final_response(const Bytes& request, const void* body, size_t body_size, size_t length = 0) {
  Bytes m(RESPONSE_BODY_OFFSET + body_size, 0);
  MESSAGE_HEADER h{};
  std::memcpy(&h, request.data() + sizeof(IPC_HEADER), sizeof h);
  h.message_options = EXTENDED;
  h.version = 4;
  std::memcpy(m.data() + sizeof(IPC_HEADER), &h, sizeof h);
  std::memcpy(m.data() + RESPONSE_BODY_OFFSET, body, body_size);
  if (length != 0) m.resize(length);
  IPC_HEADER ipc{};
  ipc.byte_count = static_cast<uint32_t>(m.size());
  ipc.module_type = TYPE_NONE;
  std::memcpy(m.data(), &ipc, sizeof ipc);
  return m;
}

// A final mount response to `request` naming `label` and `drive`.
Bytes mount_final(const Bytes& request, const char* label, DRIVEID drive, size_t length = 0) {
  MOUNT_RESPONSE_BODY body{};
  body.message_status.status = STATUS_SUCCESS;
  body.message_status.type = TYPE_DRIVE;
  std::strncpy(body.vol_id.external_label, label, sizeof body.vol_id.external_label - 1);
  body.drive_id = drive;
  return final_response(request, &body, sizeof body, length);
}

// A successful final response whose list is empty: the body up to its
// list, with `type` at `type_at` when that is not 0.
template <typename Body>
Bytes empty_list_final(const Bytes& request, size_t list_at, size_t type_at = 0, TYPE type = TYPE_NONE) {
  Body body{};
  body.message_status.status = STATUS_SUCCESS;
  Bytes m = final_response(request, &body, list_at);
  if (type_at != 0) tolma_test::put_be32(m, RESPONSE_BODY_OFFSET + type_at, static_cast<uint32_t>(type));
  return m;
}

}  // namespace

TEST(TlxMisfit, AnswersThatDoNotFitTheRequestExit3) {
  const DRIVEID asked{{{0, 0}, 10}, 1};
  const DRIVEID other{{{0, 0}, 10}, 2};
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> reply;
    const char* says;
  };
  const Case cases[] = {
      {"another drive", [&](const Bytes& rq) { return mount_final(rq, "VOL001", other); }, "does not fit"},
      {"another volume", [&](const Bytes& rq) { return mount_final(rq, "VOL999", asked); }, "does not fit"},
      {"a body cut short", [&](const Bytes& rq) { return mount_final(rq, "VOL001", asked, RESPONSE_BODY_OFFSET + 20); },
       "could not be unpacked"},
  };
  EventLogSink sink;
  ASSERT_TRUE(sink.ok()) << "socket 50001 is taken";
  for (const Case& c : cases) {
    tolma_test::FakeGateway gateway([&](const Bytes& received) { return std::vector<Bytes>{c.reply(received)}; });
    ASSERT_TRUE(gateway.ok());
    TlxRun r = run_tlx({"mount", "VOL001", "0,0,10,1", "--timeout", "5", "--socket", gateway.socket_name()});
    EXPECT_EQ(r.status, 3) << c.name << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
  }
}

// A success that names none of the asked ids says nothing about them.
TEST(TlxMisfit, ListOperationsAnsweredWithoutTheirIdsExit3) {
  using Reply = std::function<Bytes(const Bytes&)>;
  const Reply lock_drives = [](const Bytes& rq) {
    return empty_list_final<LOCK_RESPONSE_BODY>(rq, offsetof(LOCK_RESPONSE_BODY, list),
                                                offsetof(LOCK_RESPONSE_BODY, type), TYPE_DRIVE);
  };
  const Reply lock_volumes = [](const Bytes& rq) {
    return empty_list_final<LOCK_RESPONSE_BODY>(rq, offsetof(LOCK_RESPONSE_BODY, list),
                                                offsetof(LOCK_RESPONSE_BODY, type), TYPE_VOLUME);
  };
  struct Case {
    std::vector<std::string> args;
    Reply reply;
    const char* says;
  };
  const Case cases[] = {
      {{"eject", "0,0,0", "VOL001", "VOL002"},
       [](const Bytes& rq) {
         return empty_list_final<EJECT_RESPONSE_BODY>(rq, offsetof(EJECT_RESPONSE_BODY, volume_status));
       },
       "no result for VOL001 (nor for 1 more"},
      {{"lock", "drive", "0,0,10,1"}, lock_drives, "no result for 0,0,10,1"},
      {{"lock", "volume", "VOL001"}, lock_volumes, "no result for VOL001"},
      {{"unlock", "drive", "0,0,10,1", "--lock-id", "1"}, lock_drives, "no result for 0,0,10,1"},
      {{"unlock", "volume", "VOL001", "--clear"}, lock_volumes, "no result for VOL001"},
      {{"vary", "drive", "0,0,10,1", "offline"},
       [](const Bytes& rq) {
         return empty_list_final<VARY_RESPONSE_BODY>(rq, offsetof(VARY_RESPONSE_BODY, id_status),
                                                     offsetof(VARY_RESPONSE_BODY, type), TYPE_DRIVE);
       },
       "no result for 0,0,10,1"},
  };
  EventLogSink sink;
  ASSERT_TRUE(sink.ok()) << "socket 50001 is taken";
  for (const Case& c : cases) {
    tolma_test::FakeGateway gateway([&](const Bytes& received) { return std::vector<Bytes>{c.reply(received)}; });
    ASSERT_TRUE(gateway.ok());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--timeout", "5", "--socket", gateway.socket_name(), "--output-format", "json"});
    TlxRun r = run_tlx(args);
    EXPECT_EQ(r.status, 3) << c.args[0] << ": " << r.out << r.err;
    EXPECT_EQ(r.doc()["error"]["exit_status"], 3) << c.args[0] << ": " << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
  }
}

// Labels from the wire with bytes that are not UTF-8, in a report and in
// an error message: the JSON is valid, the bytes are U+FFFD.
TEST(TlxMisfit, OddBytesFromTheWireComeOutAsValidJson) {
  const DRIVEID drive{{{0, 0}, 10}, 1};
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::vector<std::string> args;
    std::function<Bytes(const Bytes&)> reply;
    int status;
    std::string expected;  // the label or message, as the JSON holds it
  };
  const Case cases[] = {
      {{"mount", "VOL001", "0,0,10,1"},
       [&](const Bytes& rq) { return mount_final(rq, "\xFFOL001", drive); },
       3,
       "mount: the response does not fit the request: it names volume " + fffd + "OL001, not VOL001"},
      {{"enter", "0,0,0"},
       [](const Bytes& rq) {
         EJECT_ENTER_RESPONSE_BODY body{};
         body.message_status.status = STATUS_SUCCESS;
         body.count = 1;
         std::memcpy(body.volume_status[0].vol_id.external_label,
                     "NEW\xC3"
                     "1",
                     5);
         return final_response(rq, &body,
                               offsetof(EJECT_ENTER_RESPONSE_BODY, volume_status) + sizeof(VOLUME_STATUS_ELEMENT));
       },
       0,
       "NEW" + fffd + "1"},
  };
  EventLogSink sink;
  ASSERT_TRUE(sink.ok()) << "socket 50001 is taken";
  for (const Case& c : cases) {
    tolma_test::FakeGateway gateway([&](const Bytes& received) { return std::vector<Bytes>{c.reply(received)}; });
    ASSERT_TRUE(gateway.ok());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--timeout", "5", "--socket", gateway.socket_name(), "--output-format", "json"});
    TlxRun r = run_tlx(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.out << r.err;
    json doc = r.doc();
    ASSERT_TRUE(doc.is_object()) << c.args[0] << ": not JSON: " << r.out << r.err;
    if (c.status == 0)
      EXPECT_EQ(doc["volumes"][0]["volume"], c.expected) << r.out;
    else
      EXPECT_EQ(doc["error"]["message"], c.expected) << r.out;
  }
}
