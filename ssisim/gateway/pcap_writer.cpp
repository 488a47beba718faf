/*
 * Writes messages to a capture file as made-up TCP connections. record() reserves a sequence
 * number, has tcp_message_frames build the packets from handshake to close, dumps them and flushes
 * once. The mutex keeps the frames of one message together, and the file position taken beforehand
 * lets loss_ deal with a partly written message. open() must come before recording and close()
 * after it, since neither takes the lock.
 */
#include "gateway/pcap_writer.h"

#include <pcap/pcap.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "be.h"

namespace ssisim {

namespace {

constexpr std::size_t IP_HEADER_SIZE = 20;
constexpr std::size_t TCP_HEADER_SIZE = 20;
constexpr int SNAPSHOT_LENGTH = 65535;

constexpr uint8_t TCP_FIN = 0x01;
constexpr uint8_t TCP_SYN = 0x02;
constexpr uint8_t TCP_PSH = 0x08;
constexpr uint8_t TCP_ACK = 0x10;

// The ones' complement sum of 16-bit big-endian words, not yet folded.
uint32_t st_sum(const uint8_t* p, std::size_t n, uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (n % 2 != 0) sum += static_cast<uint32_t>(p[n - 1] << 8);
  return sum;
}

// Folding can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1, and the result is its
// complement 0xFFFE.
uint16_t st_fold(uint32_t sum) {
  while ((sum >> 16) != 0) sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFFu);
}

struct Segment {
  const PcapEndpoint* from;
  const PcapEndpoint* to;
  uint32_t seq;
  uint32_t ack;
  uint8_t flags;
  const uint8_t* data;
  std::size_t length;
};

std::vector<uint8_t> st_frame(const Segment& s, uint16_t ip_id) {
  std::vector<uint8_t> f(IP_HEADER_SIZE + TCP_HEADER_SIZE + s.length, 0);
  uint8_t* ip = f.data();
  ip[0] = 0x45;  // IPv4, 5 words of header
  // Fits 16 bits because tcp_message_frames limits the data of a segment to 65495 bytes.
  store_be16(ip + 2, static_cast<uint16_t>(f.size()));
  store_be16(ip + 4, ip_id);
  ip[6] = 0x40;  // don't fragment
  ip[8] = 64;    // time to live
  ip[9] = 6;     // TCP
  std::memcpy(ip + 12, &s.from->address.s_addr, 4);
  std::memcpy(ip + 16, &s.to->address.s_addr, 4);
  // Summed while the checksum field is still zero from the vector's initialisation; the addresses
  // and every other field must be set first.
  store_be16(ip + 10, st_fold(st_sum(ip, IP_HEADER_SIZE)));

  uint8_t* tcp = ip + IP_HEADER_SIZE;
  store_be16(tcp, s.from->port);
  store_be16(tcp + 2, s.to->port);
  store_be32(tcp + 4, s.seq);
  store_be32(tcp + 8, (s.flags & TCP_ACK) != 0 ? s.ack : 0);
  // The header length in 32-bit words sits in the upper four bits: 20 / 4 = 5 gives 0x50.
  tcp[12] = (TCP_HEADER_SIZE / 4) << 4;
  tcp[13] = s.flags;
  store_be16(tcp + 14, 65535);  // window
  if (s.length > 0) std::memcpy(tcp + TCP_HEADER_SIZE, s.data, s.length);
  // Checksum over the pseudo header (addresses, protocol, TCP length) and
  // the segment.
  uint8_t pseudo[12] = {};
  std::memcpy(pseudo, ip + 12, 8);
  pseudo[9] = 6;
  store_be16(pseudo + 10, static_cast<uint16_t>(TCP_HEADER_SIZE + s.length));
  // The pseudo header's 12 bytes are an even count, so its sum can be carried into the segment's
  // without shifting the word pairs.
  store_be16(tcp + 16, st_fold(st_sum(tcp, TCP_HEADER_SIZE + s.length, st_sum(pseudo, sizeof pseudo))));
  return f;
}

}  // namespace

std::vector<std::vector<uint8_t>> tcp_message_frames(const PcapEndpoint& from, const PcapEndpoint& to,
                                                     const uint8_t* data, std::size_t length, uint32_t isn,
                                                     std::size_t mss) {
  // A segment plus 40 bytes of headers must fit an IPv4 packet; zero would also keep the data loop
  // below from advancing.
  if (mss == 0 || mss > 65535 - IP_HEADER_SIZE - TCP_HEADER_SIZE) mss = LOOPBACK_MSS;
  const uint32_t peer_isn = isn ^ 0x5A5A5A5Au;
  std::vector<std::vector<uint8_t>> frames;
  uint16_t id = static_cast<uint16_t>(isn);
  auto add = [&](bool forward, uint32_t seq, uint32_t ack, uint8_t flags, const uint8_t* bytes, std::size_t n) {
    Segment s{forward ? &from : &to, forward ? &to : &from, seq, ack, flags, bytes, n};
    frames.push_back(st_frame(s, id++));
  };
  add(true, isn, 0, TCP_SYN, nullptr, 0);
  add(false, peer_isn, isn + 1, TCP_SYN | TCP_ACK, nullptr, 0);
  add(true, isn + 1, peer_isn + 1, TCP_ACK, nullptr, 0);
  std::size_t sent = 0;
  while (sent < length) {
    std::size_t n = std::min(mss, length - sent);
    // With the default size, 70000 bytes leave as segments of 65483 and 4517. An empty message
    // adds none.
    add(true, isn + 1 + static_cast<uint32_t>(sent), peer_isn + 1, TCP_PSH | TCP_ACK, data + sent, n);
    sent += n;
  }
  // SYN and FIN each use up one sequence number. For isn 0x10000000 and 100 bytes, data starts at
  // 0x10000001, the FIN is at 0x10000065 and the peer acknowledges 0x10000066.
  const uint32_t end = isn + 1 + static_cast<uint32_t>(length);
  add(true, end, peer_isn + 1, TCP_FIN | TCP_ACK, nullptr, 0);
  add(false, peer_isn + 1, end + 1, TCP_FIN | TCP_ACK, nullptr, 0);
  add(true, end + 1, peer_isn + 2, TCP_ACK, nullptr, 0);
  return frames;
}

PcapWriter::~PcapWriter() { close(); }

bool PcapWriter::open(const std::string& path, std::string& error) {
  close();
  // A handle without a live interface, used for its link type: raw IP, matching frames that start
  // at the IPv4 header.
  handle_ = pcap_open_dead(DLT_RAW, SNAPSHOT_LENGTH);
  if (handle_ == nullptr) {
    error = "cannot set up a capture for " + path;
    return false;
  }
  path_ = path;
  loss_.clear();
  dumper_ = pcap_dump_open(handle_, path.c_str());
  if (dumper_ == nullptr) {
    error = "cannot write capture file " + path + ": " + pcap_geterr(handle_);
    pcap_close(handle_);
    handle_ = nullptr;
    return false;
  }
  // The file's header on disk now: a file that takes nothing is refused
  // here, and a cut after a failed message keeps it.
  if (pcap_dump_flush(dumper_) != 0) {
    error = "cannot write capture file " + path + ": " + std::strerror(errno);
    // Discards the header bytes still buffered, so that closing the file does not try to write
    // them again.
    __fpurge(pcap_dump_file(dumper_));
    close();
    return false;
  }
  return true;
}

void PcapWriter::record(const PcapEndpoint& from, const PcapEndpoint& to, const uint8_t* data, std::size_t length,
                        const timeval* when) {
  if (dumper_ == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (loss_.skip()) return;
  // Every message is flushed: the file ends here, whole.
  std::FILE* file = pcap_dump_file(dumper_);
  const long written = std::ftell(file);
  timeval now{};
  if (when != nullptr) {
    now = *when;
  } else {
    gettimeofday(&now, nullptr);
  }
  const uint32_t isn = next_isn_;
  // Consecutive messages start 1 MiB apart in sequence space, wrapping at 32 bits.
  next_isn_ += 0x00100000;
  for (const std::vector<uint8_t>& frame : tcp_message_frames(from, to, data, length, isn, mss_)) {
    pcap_pkthdr header{};
    header.ts = now;
    header.caplen = static_cast<bpf_u_int32>(frame.size());
    header.len = header.caplen;
    pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, frame.data());
  }
  // pcap_dump returns nothing, so a write that failed before the flush shows only in the stream's
  // error flag.
  if (pcap_dump_flush(dumper_) == 0 && std::ferror(file) == 0) return;
  const int error = errno;
  loss_.failed(file, written, error, "capture file " + path_, "this message and those after it are not captured");
}

std::size_t PcapWriter::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loss_.lost();
}

void PcapWriter::close() {
  if (dumper_ != nullptr) pcap_dump_close(dumper_);
  if (handle_ != nullptr) pcap_close(handle_);
  // Cleared so that close() can be repeated: open() and the destructor both call it.
  dumper_ = nullptr;
  handle_ = nullptr;
}

}  // namespace ssisim
