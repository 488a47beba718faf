/*
 * Decodes the message header and status of a traced packet into a PacketSummary, reading
 * big-endian fields from the raw bytes at their structure offsets. The text and JSON forms are
 * then made from that summary alone, so neither needs the packet again. Numeric codes stay numbers
 * in the summary and become names only when it is printed.
 */
#include "trace_summary.h"

#include <cstdio>

#include "acs_responses.h"
#include "be.h"
#include "cl_names.h"
#include "json_text.h"
#include "message_header.h"

PacketSummary summarize_packet(const TracePacket& packet, CsiForm form) {
  PacketSummary s;
  s.line = packet.line;
  // The date takes 8 characters, the blank 1 and the time 8, which makes 17; the separator and
  // module name after them are dropped.
  if (is_time_stamp_line(packet.time_line)) s.time = packet.time_line.substr(0, 17);
  s.direction = packet.direction;
  s.bytes = packet.bytes.size();
  const uint8_t* m = packet.bytes.data() + csi_header_size(form);
  s.packet_id = load_be16(m + offsetof(MESSAGE_HEADER, packet_id));
  s.command = static_cast<int32_t>(load_be32(m + offsetof(MESSAGE_HEADER, command)));
  const uint8_t options = m[offsetof(MESSAGE_HEADER, message_options)];
  const bool extended = (options & EXTENDED) != 0;
  if (extended) s.version = static_cast<int32_t>(load_be32(m + offsetof(MESSAGE_HEADER, version)));
  // The acknowledge bit is tested before the direction, so it decides the kind even for a packet
  // going to the SSI. The intermediate bit counts only for packets to the client.
  if ((options & ACKNOWLEDGE) != 0) {
    s.kind = "acknowledge";
  } else if (packet.direction == TraceDirection::to_ssi) {
    s.kind = "request";
  } else {
    s.kind = (options & INTERMEDIATE) != 0 ? "intermediate" : "final";
  }
  // Every response and acknowledgement body opens with its status.
  const std::size_t body = csi_header_size(form) + (extended ? sizeof(MESSAGE_HEADER) : V0_MESSAGE_HEADER_SIZE);
  // The body starts after the shorter V0 header when the extended bit is clear, so the status
  // position depends on that bit.
  constexpr std::size_t status_at = offsetof(RESPONSE_STATUS, status);
  // The headers are sure to be present but the body is not. A response too short to hold a whole
  // status leaves s.status empty, which prints as "-" or null.
  if (s.kind != "request" && packet.bytes.size() >= body + status_at + sizeof(STATUS))
    s.status = static_cast<int32_t>(load_be32(packet.bytes.data() + body + status_at));
  return s;
}

namespace {

const char* st_direction(TraceDirection d) { return d == TraceDirection::to_ssi ? "to_ssi" : "to_client"; }

}  // namespace

std::string summary_text(const PacketSummary& s) {
  char line[256];
  // The widths are minimums that line up the columns; a longer name pushes the rest of its line to
  // the right. The buffer bounds the line to 255 characters.
  std::snprintf(line, sizeof line, "%-17s  %-9s  %-24s  %-12s  v%d  seq %5u  %-28s  %4zu bytes\n",
                s.time.empty() ? "-" : s.time.c_str(), st_direction(s.direction),
                cl_command(static_cast<COMMAND>(s.command)), s.kind.c_str(), static_cast<int>(s.version),
                static_cast<unsigned>(s.packet_id), s.status ? cl_status(static_cast<STATUS>(*s.status)) : "-",
                s.bytes);
  return line;
}

Json summary_json(const PacketSummary& s) {
  Json j;
  j["line"] = s.line;
  j["time"] = s.time.empty() ? Json(nullptr) : Json(json_text(s.time));
  j["direction"] = st_direction(s.direction);
  j["command"] = cl_command(static_cast<COMMAND>(s.command));
  j["kind"] = s.kind;
  j["version"] = s.version;
  j["sequence"] = s.packet_id;
  j["status"] = s.status ? Json(cl_status(static_cast<STATUS>(*s.status))) : Json(nullptr);
  j["bytes"] = s.bytes;
  return j;
}
