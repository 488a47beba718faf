// The SSI's packet trace: every request received and every response sent, as
// a time-stamp line, a packet-source line and a hexadecimal dump of a CSI
// header followed by the message (message header and body, without the IPC
// header). The packet trace decoder reads this format.
#ifndef SSISIM_GATEWAY_TRACE_H
#define SSISIM_GATEWAY_TRACE_H

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ssisim {

// What the CSI header of a traced packet says about the client's side.
struct TracePeer {
  in_addr address{};     // the client's host address
  uint16_t port = 0;     // the client's return socket
  uint32_t pid = 0;      // the client's process id
  uint32_t seq_num = 0;  // sequence number of the transmission
  uint32_t ssi_id = 0;   // the SSI's identifier: its process id
};

enum class Direction { from_client, to_client };

// The text of one traced packet: the three kinds of lines, ending in a
// newline. `message` is the message header and body; the password field of
// an extended header is written as zeros.
std::string format_trace_packet(Direction direction, const TracePeer& peer, const uint8_t* message, std::size_t length);

// Writes zeros over the password of an extended message header (`message`
// starts with the message header), for traces and captures.
void blank_password(uint8_t* message, std::size_t length);
// The same for a packet as it travels, the IPC header first; a packet cut
// inside its headers (a transport fault) may hold no password.
void blank_packet_password(uint8_t* packet, std::size_t length);

// The hex dump lines of `bytes`: four-digit hex offset, ':', three blanks,
// 16 lower-case pairs a line separated by one blank.
std::string hex_dump(const uint8_t* bytes, std::size_t length);

// Appends packets to a trace file, each written whole before the next;
// safe from several threads once open. Once a write has failed (a full
// disk) nothing more is written: the file is cut back to the packets
// written whole, and the failure is told once.
class TraceLog {
 public:
  TraceLog() = default;
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  // Opens (creates or truncates) the file; false with errno set on failure.
  bool open(const char* path);
  bool is_open() const { return fd_ >= 0; }
  void record(Direction direction, const TracePeer& peer, const uint8_t* message, std::size_t length);
  // Called once, with what went wrong, when the first write fails (on the
  // recording thread, under the log's lock; set before recording).
  void on_failure(std::function<void(const std::string&)> report) { report_ = std::move(report); }
  // Packets not in the file, from the one whose write failed on; any thread.
  std::size_t lost() const;

 private:
  int fd_ = -1;
  std::string path_;
  off_t written_ = 0;  // the bytes of the packets written whole
  std::size_t lost_ = 0;
  std::function<void(const std::string&)> report_;
  mutable std::mutex mutex_;  // one packet's lines at a time
};

}  // namespace ssisim

#endif
