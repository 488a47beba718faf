// The trace and the capture file on a disk that fills up while the
// simulator runs: the first failed write is told once on standard error,
// each file ends with the last message written whole (both read back to
// their end without an error), the simulator goes on answering, and its
// exit status says that the files are incomplete. The same for the event
// log (--event-log FILE). tlx trace pcap on such a disk: told once, the file
// cut back to its last whole packet, exit status 2.
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <pcap/pcap.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cl_ipc.h"
#include "gateway/trace.h"
#include "loopback.h"
#include "message_header.h"
#include "packets.h"
#include "test_process.h"
#include "trace_log.h"

namespace {

std::size_t st_count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sends `count` mounts to the simulator and takes their responses; how many
// finals came.
int st_mounts(int sim_port, int count) {
  const tolma_test::LoopbackSocket ours = tolma_test::listen_loopback({}, 8);
  if (ours.fd < 0) return 0;
  int finals = 0;
  for (int i = 0; i < count; ++i) {
    MOUNT_REQUEST body = ssisim_test::mount_body();
    const ssisim_test::Bytes request =
        ssisim_test::with_ipc(ssisim_test::message(COMMAND_MOUNT, VERSION4, body), ours.port);
    int fd = tolma_test::connect_loopback(sim_port);
    if (fd < 0) break;
    const bool sent = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    ::close(fd);
    if (!sent) break;
    // The acknowledgement and the final, each over a connection of its own.
    for (int r = 0; r < 2; ++r) {
      pollfd p{ours.fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) break;
      int c = ::accept(ours.fd, nullptr, nullptr);
      if (c < 0) break;
      char sink[4096];
      while (::read(c, sink, sizeof sink) > 0) {
      }
      ::close(c);
      if (r == 1) ++finals;
    }
  }
  ::close(ours.fd);
  return finals;
}

// Every packet of the trace reads back, to the end of the file.
void st_expect_whole_trace(const std::string& path, std::size_t& packets) {
  std::ifstream in(path);
  TraceReader reader(in, CsiForm::rpc);
  TracePacket packet;
  packets = 0;
  while (reader.next(packet)) ++packets;
  EXPECT_FALSE(reader.error()) << reader.error()->line << ": " << reader.error()->reason;
}

// Every record of the capture file reads back, to the end of the file.
void st_expect_whole_capture(const std::string& path, std::size_t& frames) {
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  ASSERT_NE(p, nullptr) << errbuf;
  pcap_pkthdr* h = nullptr;
  const u_char* bytes = nullptr;
  int got = 0;
  frames = 0;
  while ((got = pcap_next_ex(p, &h, &bytes)) == 1) ++frames;
  EXPECT_EQ(got, PCAP_ERROR_BREAK) << "the last record is cut: " << pcap_geterr(p);
  pcap_close(p);
}

// A mount namespace of this test's process alone with a tmpfs of 64 KiB on
// `dir`; false (and why) where that cannot be had.
bool st_small_disk(const std::string& dir, std::string& why) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    why = std::string("cannot mount a small tmpfs of its own (needs root): ") + std::strerror(errno);
    return false;
  }
  return true;
}

TEST(FullDisk, TraceAndCaptureEndWholeAndTheFailureIsToldOnceAndInTheExitStatus) {
  tolma_test::TempDir dir;
  std::string why;
  if (!st_small_disk(dir.path(), why)) GTEST_SKIP() << why;
  const std::string trace = dir.file("sim.trace");
  const std::string pcap = dir.file("sim.pcap");
  int status = -1;
  std::string errors;
  {
    tolma_test::SimProcess sim({"--no-event-log", "--trace", trace, "--pcap", pcap});
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    // 100 requests make 300 packets, far more than 64 KiB of trace and
    // capture hold; the simulator answers them all the same.
    EXPECT_EQ(st_mounts(sim.port(), 100), 100) << sim.errors();
    status = sim.stop();
    errors = sim.errors();
  }
  EXPECT_EQ(status, 3) << errors;
  EXPECT_EQ(st_count(errors, "cannot write trace file " + trace), 1u) << errors;
  EXPECT_EQ(st_count(errors, "cannot write capture file " + pcap), 1u) << errors;
  EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
  EXPECT_NE(errors.find("the trace file " + trace + " lacks the last"), std::string::npos) << errors;
  EXPECT_NE(errors.find("the capture file " + pcap + " lacks the last"), std::string::npos) << errors;
  std::size_t packets = 0, frames = 0;
  st_expect_whole_trace(trace, packets);
  st_expect_whole_capture(pcap, frames);
  EXPECT_GT(packets, 0u);
  EXPECT_LT(packets, 300u);
  EXPECT_GT(frames, 0u);
  EXPECT_EQ(frames % 7, 0u) << "each message is a connection of 7 frames, all or none";
  umount(dir.path().c_str());
}

// A file that takes nothing at all: a trace is told at its first packet, a
// capture file (whose header is written at once) at the start.
TEST(FullDisk, AFileThatTakesNothingIsTold) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    const char* option;
    int status;
    const char* told;
  } cases[] = {
      {"--trace", 3, "cannot write trace file /dev/full: No space left on device"},
      {"--pcap", 1, "cannot write capture file /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    tolma_test::SimProcess sim({"--no-event-log", c.option, "/dev/full"});
    if (c.status == 1) {
      EXPECT_EQ(sim.wait_exit(10000), 1);
    } else {
      ASSERT_TRUE(sim.wait_ready()) << sim.errors();
      EXPECT_EQ(st_mounts(sim.port(), 3), 3);
      EXPECT_EQ(sim.stop(), c.status) << sim.errors();
    }
    EXPECT_EQ(st_count(sim.errors(), c.told), 1u) << sim.errors();
  }
}

// Sends an inform message to the simulator, which logs it in its event log.
bool st_inform(int sim_port) {
  INFORM_MESSAGE inform{};
  inform.request_header.ipc_header.byte_count = sizeof inform;
  inform.request_header.message_header.command = COMMAND_UNSOLICITED_EVENT;
  inform.status = STATUS_IPC_FAILURE;
  inform.type = TYPE_IPC;
  const int fd = tolma_test::connect_loopback(sim_port);
  if (fd < 0) return false;
  const bool sent = ::write(fd, &inform, sizeof inform) == static_cast<ssize_t>(sizeof inform);
  ::close(fd);
  return sent;
}

TEST(FullDisk, AnEventLogThatFillsUpIsToldOnceAndEndsWithItsLastWholeMessage) {
  tolma_test::TempDir dir;
  tolma_test::TempDir small;
  std::string why;
  const bool have_small = st_small_disk(small.path(), why);
  struct Case {
    std::string log;
    bool whole_file_kept;  // some messages are in the file, each whole
  } cases[] = {{"/dev/full", false}, {small.file("events.log"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    if (c.whole_file_kept && !have_small) continue;
    if (!c.whole_file_kept && access("/dev/full", W_OK) != 0) continue;
    const std::string told = "cannot write event log " + c.log + ": No space left on device";
    const std::string trace = dir.file("sim.trace");
    int status = -1;
    std::string errors;
    {
      tolma_test::SimProcess sim({"--no-event-log", "--event-log", c.log, "--trace", trace});
      ASSERT_TRUE(sim.wait_ready()) << sim.errors();
      // About 150 bytes each: 64 KiB hold fewer than 500.
      int sent = 0;
      while (sent < 2000 && sim.errors().find(told) == std::string::npos)
        if (st_inform(sim.port())) ++sent;
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(st_inform(sim.port()));
      // The simulator goes on answering and tracing.
      EXPECT_EQ(st_mounts(sim.port(), 2), 2) << sim.errors();
      status = sim.stop();
      errors = sim.errors();
    }
    EXPECT_EQ(status, 3) << errors;
    EXPECT_EQ(st_count(errors, told), 1u) << errors;
    EXPECT_NE(errors.find("the event log " + c.log + " lacks the last"), std::string::npos) << errors;
    std::size_t packets = 0;
    st_expect_whole_trace(trace, packets);
    EXPECT_EQ(packets, 6u) << "the two mounts' requests, acknowledgements and finals";
    if (c.whole_file_kept) {
      const std::string kept = tolma_test::read_file(c.log);
      EXPECT_GT(st_count(kept, " inform"), 0u);
      EXPECT_EQ(st_count(kept, " inform"), st_count(kept, "status STATUS_IPC_FAILURE, type IPC, error 0, identifier"));
      ASSERT_FALSE(kept.empty());
      EXPECT_EQ(kept.back(), '\n') << "the last message is whole";
    }
  }
  if (!have_small) GTEST_SKIP() << why;
  umount(small.path().c_str());
}

// A trace of `count` packets of a version 4 message each, about 100 bytes.
std::string st_trace_text(int count) {
  MESSAGE_HEADER h{};
  h.command = COMMAND_IDLE;
  h.message_options = EXTENDED;
  h.version = VERSION4;
  std::vector<uint8_t> packet(sizeof(CSI_HEADER), 0);
  const auto* m = reinterpret_cast<const uint8_t*>(&h);
  packet.insert(packet.end(), m, m + sizeof h);
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "12-20-26 10:00:00 SSI test\nPacket source:\tFrom Client\n" +
            ssisim::hex_dump(packet.data(), packet.size());
  return text;
}

TEST(FullDisk, TlxTracePcapStopsAtTheFirstFailedWriteAndSaysSo) {
  tolma_test::TempDir dir;
  const std::string trace = dir.file("in.trace");
  // 1000 packets are 7000 frames, several times what 64 KiB hold.
  std::ofstream(trace) << st_trace_text(1000);
  tolma_test::TempDir small;
  std::string why;
  const bool have_small = st_small_disk(small.path(), why);
  struct Case {
    std::string out;
    bool whole_file_kept;  // some packets are in the file, read back whole
  } cases[] = {{"/dev/full", false}, {small.file("out.pcap"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    if (c.whole_file_kept && !have_small) continue;
    if (!c.whole_file_kept && access("/dev/full", W_OK) != 0) continue;
    const tolma_test::RunResult r = tolma_test::run_program(TLX_PROGRAM, {"trace", "pcap", trace, c.out});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "nothing told as a success";
    EXPECT_EQ(st_count(r.err, "cannot write capture file " + c.out + ": No space left on device"), 1u) << r.err;
    EXPECT_EQ(st_count(r.err, "\n"), 1u) << r.err;
    if (c.whole_file_kept) {
      std::size_t frames = 0;
      st_expect_whole_capture(c.out, frames);
      EXPECT_GT(frames, 0u);
      EXPECT_LT(frames, 7000u);
      EXPECT_EQ(frames % 7, 0u) << "each packet is a connection of 7 frames, all or none";
    }
  }
  if (!have_small) GTEST_SKIP() << why;
  umount(small.path().c_str());
}

}  // namespace
