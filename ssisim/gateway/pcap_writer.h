// A capture file of messages between local processes, as IPv4 TCP traffic
// in the pcap format (raw IP link type, microsecond time stamps). Every
// message is written as one TCP connection of its own: the handshake, the
// message's bytes and the close, which is how the IPC layer sends each
// message, so that a protocol analyser follows each message as one stream.
#ifndef SSISIM_GATEWAY_PCAP_WRITER_H
#define SSISIM_GATEWAY_PCAP_WRITER_H

#include <netinet/in.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/write_loss.h"

struct pcap;
struct pcap_dumper;

namespace ssisim {

// The segment size of TCP over the loopback interface: a message of up to
// 4096 bytes travels in one segment.
constexpr std::size_t LOOPBACK_MSS = 65483;

struct PcapEndpoint {
  in_addr address{};  // network order
  uint16_t port = 0;  // host order
};

// The frames of one message sent from `from` to `to` over a connection of
// its own: SYN, SYN-ACK, ACK, the data in segments of at most `mss` bytes,
// FIN from the sender, ACK and FIN from the receiver, the last ACK. Each
// frame is an IPv4 packet with valid checksums. `isn` is the sender's
// initial sequence number; the receiver's is derived from it.
std::vector<std::vector<uint8_t>> tcp_message_frames(const PcapEndpoint& from, const PcapEndpoint& to,
                                                     const uint8_t* data, std::size_t length, uint32_t isn,
                                                     std::size_t mss = LOOPBACK_MSS);

class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates (or truncates) the capture file; false with a message in
  // `error` when it cannot be written.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return dumper_ != nullptr; }
  // Writes the connection of one message with the time stamp `when` (the
  // current time when null); flushed, so that the file can be read while
  // the writer runs. Safe from several threads once open. Once a write has
  // failed (a full disk) nothing more is written: the file is cut back to
  // the messages written whole, and the failure is told once.
  void record(const PcapEndpoint& from, const PcapEndpoint& to, const uint8_t* data, std::size_t length,
              const timeval* when = nullptr);
  void close();
  // Called once, with what went wrong, when the first write fails (on the
  // recording thread, under the writer's lock; set before recording).
  void on_failure(WriteLoss::Report report) { loss_.on_failure(std::move(report)); }
  // Messages not in the file, from the one whose write failed on; any thread.
  std::size_t lost() const;
  // The largest segment of a message's data (default LOOPBACK_MSS), as
  // another interface than the loopback would carry it.
  void set_segment_size(std::size_t mss) { mss_ = mss; }

 private:
  std::size_t mss_ = LOOPBACK_MSS;
  pcap* handle_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
  uint32_t next_isn_ = 0x10000000;
  std::string path_;
  WriteLoss loss_;
  mutable std::mutex mutex_;  // one message's frames at a time
};

}  // namespace ssisim

#endif
