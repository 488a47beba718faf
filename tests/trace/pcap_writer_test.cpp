// The capture writer: every message is one TCP connection with a correct
// handshake, contiguous sequence numbers, valid checksums and the close,
// and the file reads back through libpcap with the times it was given.
#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "be.h"
#include "gateway/pcap_writer.h"
#include "test_process.h"

namespace {

using ssisim::PcapEndpoint;

// The ones' complement sum over `n` bytes, folded: 0xFFFF for a block
// that holds its own valid checksum.
uint16_t st_folded_sum(const uint8_t* p, std::size_t n, uint32_t sum = 0) {
  // Adds the bytes as big-endian 16-bit words. `sum` carries in an earlier partial sum, which lets
  // the TCP check continue from the pseudo header.
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (n % 2 != 0) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

// The address is stored in network byte order, the port in the host's.
PcapEndpoint st_endpoint(const char* address, uint16_t port) {
  PcapEndpoint e;
  inet_pton(AF_INET, address, &e.address);
  e.port = port;
  return e;
}

TEST(PcapWriter, OneConnectionPerMessage) {
  const PcapEndpoint client = st_endpoint("127.0.0.1", 40001);
  const PcapEndpoint ssi = st_endpoint("127.0.0.2", 50004);
  // At 1460 bytes a segment, 3000 bytes split into 1460, 1460 and 80.
  std::vector<uint8_t> data(3000);
  // The values wrap at 256, so a lost or shifted piece shows up when the payload is compared.
  std::iota(data.begin(), data.end(), 0);
  const auto frames = ssisim::tcp_message_frames(client, ssi, data.data(), data.size(), 1000, 1460);

  struct Expect {
    bool from_client;
    uint8_t flags;
    uint32_t seq;
    std::size_t length;
  };
  const uint32_t peer = 1000u ^ 0x5A5A5A5Au;
  // The handshake, three data segments and the close. SYN and FIN each use up one sequence number:
  // the SYN is 1000, data starts at 1001, the FIN is 1001 + 3000 = 4001 and the last
  // acknowledgement is sent at 4002.
  const std::vector<Expect> expected = {
      {true, 0x02, 1000, 0},    {false, 0x12, peer, 0},     {true, 0x10, 1001, 0},
      {true, 0x18, 1001, 1460}, {true, 0x18, 2461, 1460},   {true, 0x18, 3921, 80},
      {true, 0x11, 4001, 0},    {false, 0x11, peer + 1, 0}, {true, 0x10, 4002, 0},
  };
  ASSERT_EQ(frames.size(), expected.size());
  std::vector<uint8_t> carried;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::vector<uint8_t>& f = frames[i];
    const Expect& e = expected[i];
    // An IP and a TCP header of 20 bytes each, without options; the fixed offsets below rely on
    // it.
    ASSERT_GE(f.size(), 40u);
    EXPECT_EQ(load_be16(f.data() + 2), f.size()) << "frame " << i;
    EXPECT_EQ(st_folded_sum(f.data(), 20), 0xFFFF) << "IP checksum, frame " << i;
    const uint8_t* tcp = f.data() + 20;
    EXPECT_EQ(load_be16(tcp), e.from_client ? 40001 : 50004) << "frame " << i;
    EXPECT_EQ(load_be16(tcp + 2), e.from_client ? 50004 : 40001) << "frame " << i;
    EXPECT_EQ(std::memcmp(f.data() + 12, e.from_client ? &client.address : &ssi.address, 4), 0) << "frame " << i;
    EXPECT_EQ(tcp[13], e.flags) << "frame " << i;
    EXPECT_EQ(load_be32(tcp + 4), e.seq) << "frame " << i;
    EXPECT_EQ(f.size() - 40, e.length) << "frame " << i;
    // The TCP checksum also covers a pseudo header: both addresses, a zero byte, protocol 6 and
    // the TCP length, which is the frame without its 20 IP bytes.
    uint8_t pseudo[12] = {};
    std::memcpy(pseudo, f.data() + 12, 8);
    pseudo[9] = 6;
    store_be16(pseudo + 10, static_cast<uint16_t>(f.size() - 20));
    EXPECT_EQ(st_folded_sum(tcp, f.size() - 20, st_folded_sum(pseudo, sizeof pseudo)), 0xFFFF)
        << "TCP checksum, frame " << i;
    carried.insert(carried.end(), tcp + 20, f.data() + f.size());
  }
  EXPECT_EQ(carried, data);
  // The receiver acknowledges everything the sender sent, and the FIN.
  EXPECT_EQ(load_be32(frames[7].data() + 28), 4002u);
}

TEST(PcapWriter, FileReadsBackWithItsTimes) {
  tolma_test::TempDir dir;
  const std::string path = dir.file("c.pcap");
  {
    // The writer lives in a block of its own, so it is destroyed before the file is read back.
    ssisim::PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, error)) << error;
    const uint8_t message[56] = {0, 0, 0, 56};
    timeval t1{1700000000, 123456}, t2{1700000001, 654321};
    w.record(st_endpoint("127.0.0.1", 1), st_endpoint("127.0.0.1", 2), message, sizeof message, &t1);
    w.record(st_endpoint("127.0.0.1", 2), st_endpoint("127.0.0.1", 1), message, sizeof message, &t2);
  }
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  ASSERT_NE(p, nullptr) << errbuf;
  // Raw IP: each record starts at the IP header, with no link layer before it.
  EXPECT_EQ(pcap_datalink(p), DLT_RAW);
  std::vector<long> usec;
  pcap_pkthdr* h = nullptr;
  const u_char* bytes = nullptr;
  while (pcap_next_ex(p, &h, &bytes) == 1) usec.push_back(h->ts.tv_usec);
  pcap_close(p);
  // Each 56-byte message fits one segment, so it takes 3 + 1 + 3 frames. The first frame must bear
  // the first message's time and the last frame the second's.
  ASSERT_EQ(usec.size(), 14u);  // 7 frames each
  EXPECT_EQ(usec.front(), 123456);
  EXPECT_EQ(usec.back(), 654321);

  // Opening in a directory that does not exist must fail and name the path in the error.
  ssisim::PcapWriter unwritable;
  std::string error;
  EXPECT_FALSE(unwritable.open(dir.file("no/such/dir/c.pcap"), error));
  EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

}  // namespace
