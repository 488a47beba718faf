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

// A final mount response to `request` naming `label` and `drive`, cut to
// `length` bytes when that is not 0.
Bytes mount_final(const Bytes& request, const char* label, DRIVEID drive, size_t length = 0) {
  Bytes m(RESPONSE_BODY_OFFSET + sizeof(MOUNT_RESPONSE_BODY), 0);
  MESSAGE_HEADER h{};
  std::memcpy(&h, request.data() + sizeof(IPC_HEADER), sizeof h);  // packet id and access id come back
  h.message_options = EXTENDED;
  h.version = 4;
  std::memcpy(m.data() + sizeof(IPC_HEADER), &h, sizeof h);
  MOUNT_RESPONSE_BODY body{};
  body.message_status.status = STATUS_SUCCESS;
  body.message_status.type = TYPE_DRIVE;
  std::strncpy(body.vol_id.external_label, label, sizeof body.vol_id.external_label - 1);
  body.drive_id = drive;
  std::memcpy(m.data() + RESPONSE_BODY_OFFSET, &body, sizeof body);
  if (length != 0) m.resize(length);
  IPC_HEADER ipc{};
  ipc.byte_count = static_cast<uint32_t>(m.size());
  ipc.module_type = TYPE_NONE;
  std::memcpy(m.data(), &ipc, sizeof ipc);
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
