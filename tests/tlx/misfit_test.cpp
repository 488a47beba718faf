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

#include "acs_query.h"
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

// A query response to `request` (its type and status as given) listing
// volumes with `labels`, each in a cell of LSM 0,0; an intermediate one
// when `intermediate`. `count` overrides the entry count when not negative.
Bytes volume_query_response(const Bytes& request, STATUS status, const std::vector<std::string>& labels,
                            bool intermediate, int count = -1) {
  QUERY_RESPONSE_BODY body{};
  body.message_status.status = status;
  body.message_status.type = TYPE_VOLUME;
  body.type = TYPE_VOLUME;
  body.data.list.count = static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(labels.size()));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    QU_VOL_STATUS& v = body.data.list.entries.volume_status[i];
    std::memcpy(v.vol_id.external_label, labels[i].data(), std::min(labels[i].size(), sizeof v.vol_id.external_label));
    v.location_type = LOCATION_CELL;
    v.location.cell_id = CELLID{{{0, 0}, 1}, 0, static_cast<COL>(i)};
    v.status = STATUS_VOLUME_HOME;
  }
  Bytes m = final_response(request, &body, offsetof(QUERY_RESPONSE_BODY, data.list.entries) + labels.size() * 24);
  if (intermediate) m[sizeof(IPC_HEADER) + offsetof(MESSAGE_HEADER, message_options)] |= INTERMEDIATE;
  return m;
}

// A gateway that answers every query but the volume query as a server
// that knows no such query, and the volume query with `answer`.
tolma_test::FakeGateway::Script volume_query_script(const std::function<std::vector<Bytes>(const Bytes&)>& answer) {
  return [answer](const Bytes& rq) -> std::vector<Bytes> {
    const uint32_t type = tolma_test::get_be32(rq, RESPONSE_BODY_OFFSET);
    if (type != TYPE_VOLUME) {
      QUERY_RESPONSE_BODY body{};
      body.message_status.status = STATUS_INVALID_TYPE;
      body.type = static_cast<TYPE>(type);
      return {final_response(rq, &body, offsetof(QUERY_RESPONSE_BODY, data.list.entries))};
    }
    return answer(rq);
  };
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

// The report of every volume is written while the entries arrive; in each
// JSON format it is byte for byte the JSON library's dump of the whole
// document it holds, whatever bytes the labels hold, when there are none,
// and when the query fails after some entries came (the document is
// closed, the failure on standard error).
TEST(TlxMisfit, TheStreamedVolumeReportIsTheDumpOfItsDocument) {
  using ordered = nlohmann::ordered_json;
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::string> odd = {"A\"B\\C", std::string("\x01\x1f\x7f\tX\0", 6), "\xFF\xC3Z", "\xC3\xA9T",
                                        "VOL001"};
  struct Case {
    const char* name;
    std::function<std::vector<Bytes>(const Bytes&)> answer;
    int status;
    std::vector<std::string> labels;  // as the report holds them
    const char* says;                 // on standard error
  };
  const Case cases[] = {
      {"labels with quotes, backslashes, control and invalid bytes",
       [&](const Bytes& rq) {
         return std::vector<Bytes>{volume_query_response(rq, STATUS_SUCCESS, {odd[0], odd[1]}, true),
                                   volume_query_response(rq, STATUS_SUCCESS, {odd[2], odd[3], odd[4]}, false)};
       },
       0,
       {"A\"B\\C", "\x01\x1f\x7f\tX", fffd + fffd + "Z", "\xC3\xA9T", "VOL001"},
       ""},
      {"an empty library",
       [&](const Bytes& rq) { return std::vector<Bytes>{volume_query_response(rq, STATUS_SUCCESS, {}, false)}; },
       0,
       {},
       ""},
      {"a refusal after the first entries",
       [&](const Bytes& rq) {
         return std::vector<Bytes>{volume_query_response(rq, STATUS_SUCCESS, {"VOL001", "VOL002"}, true),
                                   volume_query_response(rq, STATUS_DATABASE_ERROR, {}, false)};
       },
       1,
       {"VOL001", "VOL002"},
       "STATUS_DATABASE_ERROR"},
      {"a response that does not fit after the first entries",
       [&](const Bytes& rq) {
         return std::vector<Bytes>{volume_query_response(rq, STATUS_SUCCESS, {"VOL001"}, true),
                                   volume_query_response(rq, STATUS_SUCCESS, {"VOL002"}, true, MAX_QU_VOL + 1)};
       },
       3,
       {"VOL001"},
       "could not be unpacked"},
  };
  EventLogSink sink;
  ASSERT_TRUE(sink.ok()) << "socket 50001 is taken";
  for (const Case& c : cases) {
    tolma_test::FakeGateway gateway(volume_query_script(c.answer));
    ASSERT_TRUE(gateway.ok());
    for (const char* format : {"json", "json-pretty"}) {
      TlxRun r = run_tlx({"volumes", "--timeout", "5", "--socket", gateway.socket_name(), "--output-format", format});
      EXPECT_EQ(r.status, c.status) << c.name << ", " << format << ": " << r.err;
      const ordered doc = ordered::parse(r.out, nullptr, false);
      ASSERT_TRUE(doc.is_object()) << c.name << ", " << format << ": not JSON: " << r.out;
      EXPECT_EQ(r.out, doc.dump(std::string(format) == "json" ? -1 : 2) + "\n") << c.name << ", " << format;
      std::vector<std::string> labels;
      for (const ordered& v : doc["volumes"]) labels.push_back(v["volume"]);
      EXPECT_EQ(labels, c.labels) << c.name << ", " << format;
      if (!doc["volumes"].empty()) {
        EXPECT_EQ(doc["volumes"][0]["location"]["id"], "0,0,1,0,0") << r.out;
      }
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
  }
}
