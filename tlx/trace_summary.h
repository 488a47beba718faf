// The one-line summary of a traced packet: time, direction, command, kind
// (request, acknowledge, intermediate or final response), packet version,
// sequence number (the packet id), status and byte count.
#ifndef TOLMA_TLX_TRACE_SUMMARY_H
#define TOLMA_TLX_TRACE_SUMMARY_H

#include <cstdint>
#include <optional>
#include <string>

#include "output.h"
#include "trace_log.h"

struct PacketSummary {
  std::size_t line = 0;  // of the packet's first dump line
  std::string time;      // "mm-dd-yy hh:mm:ss"; empty without a time-stamp line
  TraceDirection direction = TraceDirection::to_client;
  int32_t command = 0;
  std::string kind;     // "request", "acknowledge", "intermediate" or "final"
  int32_t version = 0;  // 0 for a header without the extended part
  uint16_t packet_id = 0;
  std::optional<int32_t> status;  // of acknowledgements and responses
  std::size_t bytes = 0;          // CSI header and message
};

// The packet holds at least its headers (TraceReader checks that).
PacketSummary summarize_packet(const TracePacket& packet, CsiForm form);
std::string summary_text(const PacketSummary& s);
Json summary_json(const PacketSummary& s);

#endif
