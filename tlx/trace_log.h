// Reading a packet trace log, as the gateway and the simulator write it:
// per packet a time-stamp line, a packet-source line and hexadecimal dump
// lines of a CSI header followed by the message. Unlike the trace decoder,
// which takes whatever it finds, this reader stops at the first line that
// does not fit and says which line and why.
#ifndef TOLMA_TLX_TRACE_LOG_H
#define TOLMA_TLX_TRACE_LOG_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "csi_header.h"
#include "ipc_header.h"

enum class TraceDirection { to_ssi, to_client };

struct TracePacket {
  std::size_t line = 0;             // line number of the first dump line
  std::string time_line;            // without the newline; empty when none preceded the packet
  std::string source_line;          // likewise
  std::optional<std::time_t> time;  // from the time-stamp line, local time
  TraceDirection direction = TraceDirection::to_client;
  std::vector<uint8_t> bytes;  // CSI header and message
};

struct TraceError {
  std::size_t line = 0;
  std::string reason;
};

// Which CSI header form the packets begin with.
enum class CsiForm { rpc, adi };

inline std::size_t csi_header_size(CsiForm form) {
  return form == CsiForm::rpc ? static_cast<std::size_t>(CSI_HEADER_SIZE)
                              : static_cast<std::size_t>(CSI_ADI_HEADER_SIZE);
}

class TraceReader {
 public:
  TraceReader(std::istream& in, CsiForm form) : in_(in), form_(form) {}

  // The next packet; false at the end of the input or at an error, which
  // error() then holds.
  bool next(TracePacket& packet);
  const std::optional<TraceError>& error() const { return error_; }

 private:
  bool fail(std::size_t line, std::string reason);
  bool finish(TracePacket& packet);
  bool take_dump_line(const std::string& line, bool ended, bool too_long);

  std::istream& in_;
  CsiForm form_;
  std::size_t line_number_ = 0;
  std::string time_line_;
  std::string source_line_;
  std::optional<TracePacket> pending_;
  bool pending_ended_ = false;  // a short dump line ended the pending packet
  std::size_t last_dump_line_ = 0;
  std::optional<TraceError> error_;
  bool done_ = false;
};

// Whether a line is a time-stamp line: "mm-dd-yy hh:mm:ss", one separator,
// then the recording module (CSI, SSI or MOKAR).
bool is_time_stamp_line(const std::string& line);
// The time of a time-stamp line, read as local time.
std::optional<std::time_t> time_stamp_time(const std::string& line);

#endif
