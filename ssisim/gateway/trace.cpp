/*
 * Turns packets into the text of a trace and appends that text to a file. TraceLog::record has
 * format_trace_packet build a CSI header from the TracePeer, join the message to it, blank the
 * password and dump the result in hexadecimal. The log is opened before threads share it; from
 * then on a mutex guards the writing and the count of lost packets. The first failed write ends
 * the trace for good, and later packets are only counted.
 */
#include "gateway/trace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "csi_header.h"
#include "gateway/wire.h"
#include "message_header.h"

namespace ssisim {

namespace {

// The RPC handle of the SSI's traced packets.
constexpr uint32_t TRACE_PROGRAM = 0x20000421;
constexpr uint32_t TRACE_VERSION = 2;
constexpr uint32_t TRACE_PROCEDURE = 1000;

// Zero-initialised, so fields not set here are dumped as zeros and not as stray memory.
CSI_HEADER st_csi_header(const TracePeer& peer) {
  CSI_HEADER h{};
  static_assert(sizeof peer.address.s_addr == CSI_XID_ADDRESS_SIZE);
  std::memcpy(h.xid.addr, &peer.address.s_addr, CSI_XID_ADDRESS_SIZE);  // network order
  store_be16(h.xid.addr + CSI_XID_PORT_AT, peer.port);
  h.xid.pid = peer.pid;
  h.xid.seq_num = peer.seq_num;
  h.ssi_identifier = peer.ssi_id;
  h.syntax = CSI_SYNTAX_XDR;
  h.proto = CSI_PROTOCOL_TCP;
  h.connect_type = CSI_CONNECT_RPCSOCK;
  h.handle.program = TRACE_PROGRAM;
  h.handle.version = TRACE_VERSION;
  h.handle.proc = TRACE_PROCEDURE;
  h.raddr.sin_family = static_cast<int16_t>(AF_INET);
  h.raddr.sin_port = peer.port;
  static_assert(sizeof h.raddr.sin_addr == sizeof peer.address.s_addr);
  std::memcpy(h.raddr.sin_addr, &peer.address.s_addr, sizeof h.raddr.sin_addr);
  return h;
}

}  // namespace

// Acts only if EXTENDED is set, since without it these bytes are not a password, and only if the
// whole field lies within length.
void blank_password(uint8_t* message, std::size_t length) {
  constexpr std::size_t password_at = offsetof(MESSAGE_HEADER, access_id) + offsetof(ACCESSID, password);
  if (length >= password_at + PASSWORD_SIZE && (message[offsetof(MESSAGE_HEADER, message_options)] & EXTENDED) != 0)
    std::fill_n(message + password_at, PASSWORD_SIZE, uint8_t{0});
}

// The comparison also keeps the unsigned subtraction from wrapping on a packet shorter than the
// IPC header.
void blank_packet_password(uint8_t* packet, std::size_t length) {
  if (length > IPC_HEADER_SIZE) blank_password(packet + IPC_HEADER_SIZE, length - IPC_HEADER_SIZE);
}

// 18 bytes give two lines, 0000 with 16 pairs and 0010 with 2; no bytes give an empty string. The
// offset is masked to four digits and starts again at 0000 after 65536 bytes.
std::string hex_dump(const uint8_t* bytes, std::size_t length) {
  std::string out;
  char piece[16];
  for (std::size_t line = 0; line < length; line += 16) {
    std::snprintf(piece, sizeof piece, "%04zx:  ", line & 0xFFFF);
    out += piece;
    for (std::size_t i = line; i < length && i < line + 16; ++i) {
      std::snprintf(piece, sizeof piece, " %02x", bytes[i]);
      out += piece;
    }
    out += '\n';
  }
  return out;
}

std::string format_trace_packet(Direction direction, const TracePeer& peer, const uint8_t* message,
                                std::size_t length) {
  char line[128];
  std::string out = time_stamp();
  std::snprintf(line, sizeof line, " SSI ssisim pid %u, %s\n", static_cast<unsigned>(peer.ssi_id),
                direction == Direction::from_client ? "request received" : "response sent");
  out += line;
  if (direction == Direction::from_client) {
    std::snprintf(line, sizeof line, "Packet source:\tFrom Client on socket %u\n", static_cast<unsigned>(peer.port));
  } else {
    std::snprintf(line, sizeof line, "Packet source:\tSSI to client socket %u\n", static_cast<unsigned>(peer.port));
  }
  out += line;
  CSI_HEADER csi = st_csi_header(peer);
  std::string packet(reinterpret_cast<const char*>(&csi), sizeof csi);
  // The message is joined to the header in a copy, so blanking leaves the caller's bytes alone. A
  // null message gives a dump of the CSI header only.
  if (message != nullptr) packet.append(reinterpret_cast<const char*>(message), length);
  // The password of an extended header is not written to the file.
  if (message != nullptr) blank_password(reinterpret_cast<uint8_t*>(packet.data()) + sizeof csi, length);
  out += hex_dump(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
  return out;
}

TraceLog::~TraceLog() {
  if (fd_ >= 0) ::close(fd_);
}

// Resets the counters without taking the lock, so it must come before any thread records. On
// failure fd_ stays negative and record does nothing.
bool TraceLog::open(const char* path) {
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  path_ = path;
  written_ = 0;
  lost_ = 0;
  return fd_ >= 0;
}

void TraceLog::record(Direction direction, const TracePeer& peer, const uint8_t* message, std::size_t length) {
  if (fd_ < 0) return;
  std::string text = format_trace_packet(direction, peer, message, length);
  std::lock_guard<std::mutex> lock(mutex_);
  // lost_ doubles as the mark of a failed log: once it is above 0, packets are counted and not
  // written.
  if (lost_ > 0) {
    ++lost_;
    return;
  }
  std::size_t done = 0;
  // A write may take only part of the text, so the loop goes on from what is done; an interrupted
  // call is simply repeated.
  while (done < text.size()) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved at once, because the calls below may change errno. A write that returns 0 sets no
      // errno, so a full disk is assumed.
      const int error = n < 0 ? errno : ENOSPC;
      // A packet in part would be read as a damaged trace: the file ends
      // with the last whole one.
      if (ftruncate(fd_, written_) == 0) lseek(fd_, written_, SEEK_SET);
      lost_ = 1;
      // The mutex is still held here, so a report function that called record or lost on this log
      // would deadlock.
      if (report_)
        report_("cannot write trace file " + path_ + ": " + std::strerror(error) +
                "; this packet and those after it are not traced");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  // Advanced only after the whole packet is written, so it marks the place to cut back to.
  written_ += static_cast<off_t>(text.size());
}

std::size_t TraceLog::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

}  // namespace ssisim
