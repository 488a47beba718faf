// The TCP segments with data of a capture file (raw IPv4), as the trace
// tests read them back.
#ifndef TOLMA_TESTS_TRACE_CAPTURED_FRAMES_H
#define TOLMA_TESTS_TRACE_CAPTURED_FRAMES_H

#include <arpa/inet.h>
#include <pcap/pcap.h>
#include <sys/time.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "be.h"

namespace tolma_test {

// Reads a capture with libpcap and keeps the frames that carry TCP data, in file order, each with
// its time, both endpoints and its payload, so that handshake and closing frames do not reach the
// caller.
struct CapturedFrame {
  timeval time{};
  std::string from;  // "address:port"
  std::string to;
  uint16_t from_port = 0;
  uint16_t to_port = 0;
  std::vector<uint8_t> data;
};

inline std::vector<CapturedFrame> captured_data_frames(const std::string& path) {
  std::vector<CapturedFrame> frames;
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  EXPECT_NE(p, nullptr) << errbuf;
  // EXPECT_NE does not leave the function, so a file that fails to open gives the caller an empty
  // list.
  if (p == nullptr) return frames;
  auto endpoint = [](const u_char* address, uint16_t port) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
  };
  pcap_pkthdr* h = nullptr;
  const u_char* b = nullptr;
  while (pcap_next_ex(p, &h, &b) == 1) {
    if (h->caplen < 20) continue;
    // The header length is a count of 32-bit words: 0x45 gives 5 * 4 = 20.
    const std::size_t ip = static_cast<std::size_t>(b[0] & 0x0F) * 4;
    if (h->caplen < ip + 20) continue;
    const std::size_t tcp = static_cast<std::size_t>(b[ip + 12] >> 4) * 4;
    // A frame that ends with its headers has no data: with two 20-byte headers, 40 bytes are
    // dropped and 41 give one byte.
    if (h->caplen <= ip + tcp) continue;
    CapturedFrame f;
    f.time = h->ts;
    f.from_port = load_be16(b + ip);
    f.to_port = load_be16(b + ip + 2);
    f.from = endpoint(b + 12, f.from_port);
    f.to = endpoint(b + 16, f.to_port);
    f.data.assign(b + ip + tcp, b + h->caplen);
    frames.push_back(f);
  }
  pcap_close(p);
  return frames;
}

}  // namespace tolma_test

#endif
