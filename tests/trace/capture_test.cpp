// ssisim --pcap as a peer sees it: a request sent over a connection of our
// own and the responses to our own socket are in the capture with the real
// ports, directions and times, each message whole, and the password of the
// request written as zeros.
#include <poll.h>
#include <sys/time.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acs_requests.h"
#include "be.h"
#include "captured_frames.h"
#include "loopback.h"
#include "test_process.h"

namespace {

// Plays both ends of the exchange with the simulator: it sends one mount request from a known
// port, takes the responses on its own listener, and then compares the captured frames with what
// it sent and saw.
TEST(SimulatorCapture, RequestAndResponsesWithTheirPortsAndNoPassword) {
  // Our return socket, on which the simulator delivers the responses.
  const tolma_test::LoopbackSocket ours = tolma_test::listen_loopback({}, 8);
  ASSERT_GE(ours.fd, 0);
  const int listener = ours.fd;
  const uint16_t return_port = static_cast<uint16_t>(ours.port);

  REQUEST_PACKET<MOUNT_REQUEST> request{};
  IPC_HEADER& ipc = request.request_header.ipc_header;
  ipc.byte_count = sizeof request;
  ipc.module_type = TYPE_NONE;
  ipc.seq_num = 1;
  // The return socket travels as decimal text, so the listener's port has to be known before the
  // request is built.
  std::snprintf(ipc.return_socket, sizeof ipc.return_socket, "%u", static_cast<unsigned>(return_port));
  ipc.return_pid = static_cast<uint32_t>(getpid());
  MESSAGE_HEADER& mh = request.request_header.message_header;
  mh.packet_id = 9;
  mh.command = COMMAND_MOUNT;
  mh.message_options = EXTENDED;
  mh.version = VERSION4;
  std::strcpy(mh.access_id.user_id.user_label, "tester");
  std::strcpy(mh.access_id.password.password, "secret-word");
  std::strcpy(request.body.volume_id.external_label, "PB1000");
  request.body.count = 1;
  request.body.drive_id[0] = DRIVEID{{{1, 2}, 10}, 3};
  // These bytes are both what is sent and, with the password blanked, what the first frame must
  // hold.
  std::vector<uint8_t> sent(sizeof request);
  std::memcpy(sent.data(), &request, sizeof request);

  tolma_test::TempDir dir;
  const std::string pcap = dir.file("sim.pcap");
  timeval started{}, ended{};
  uint16_t client_port = 0;
  int sim_port = 0;
  {
    // The simulator lives only in this block, so it has ended before the capture is read.
    tolma_test::SimOptions options;
    options.args = {"--profile", "check", "--no-event-log", "--pcap", pcap};
    tolma_test::SimProcess sim(options);
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    sim_port = sim.port();
    // Taken before the connection is opened; with `ended`, taken after the last response, it
    // brackets the time of each frame.
    gettimeofday(&started, nullptr);
    int fd = tolma_test::connect_loopback(sim_port);
    ASSERT_GE(fd, 0);
    // The local port can only be asked for while the socket is open.
    client_port = static_cast<uint16_t>(tolma_test::local_port(fd));
    ASSERT_NE(client_port, 0);
    ASSERT_EQ(::write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(fd);
    // Take the responses until none comes for a second.
    pollfd p{listener, POLLIN, 0};
    // Each response arrives on a new connection, and their number is not fixed, so a second of
    // silence marks the end.
    while (::poll(&p, 1, 1000) == 1) {
      int c = ::accept(listener, nullptr, nullptr);
      if (c < 0) break;
      char sink[4096];
      while (::read(c, sink, sizeof sink) > 0) {
      }
      ::close(c);
    }
    gettimeofday(&ended, nullptr);
  }
  ::close(listener);

  const std::vector<tolma_test::CapturedFrame> frames = tolma_test::captured_data_frames(pcap);
  ASSERT_GE(frames.size(), 2u) << "the request and at least one response";
  std::vector<uint8_t> expected = sent;
  // The two offsets add up to the password's place in the packet: access_id within the packet,
  // then password within access_id. Only those PASSWORD_SIZE bytes are zeroed, so the user label
  // and all else must match what was sent.
  std::memset(expected.data() + offsetof(REQUEST_PACKET<MOUNT_REQUEST>, request_header.message_header.access_id) +
                  offsetof(ACCESSID, password),
              0, PASSWORD_SIZE);
  EXPECT_EQ(frames[0].from_port, client_port);
  EXPECT_EQ(frames[0].to_port, sim_port);
  EXPECT_EQ(frames[0].data, expected) << "the request as sent, without its password";
  // Frame 0 is the request; every later one has to be a response to our return port.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const tolma_test::CapturedFrame& f = frames[i];
    EXPECT_EQ(f.to_port, return_port) << "response " << i;
    EXPECT_NE(f.from_port, sim_port) << "a response comes from a connection of its own";
    ASSERT_GE(f.data.size(), 224u);
    // The first four bytes hold the message's length in big-endian order. If they equal the size
    // of the frame, the message was neither split nor joined with another.
    EXPECT_EQ(load_be32(f.data.data()), f.data.size()) << "the whole message in one piece";
    EXPECT_EQ(load_be32(f.data.data() + 4), static_cast<uint32_t>(TYPE_SSI));
    EXPECT_EQ(load_be16(f.data.data() + 56), 9) << "the request's packet id";
  }
  // Turns a time into whole microseconds, so 2 s and 5 us become 2000005 and compare as one
  // number.
  auto usec = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GE(usec(frames[i].time), usec(started)) << "frame " << i;
    EXPECT_LE(usec(frames[i].time), usec(ended)) << "frame " << i;
    if (i > 0) {
      EXPECT_GE(usec(frames[i].time), usec(frames[i - 1].time));
    }
  }
  // Searches the raw file and not just the decoded frames, so the password may not appear anywhere
  // in it.
  EXPECT_EQ(tolma_test::read_file(pcap).find("secret-word"), std::string::npos);
}

}  // namespace
