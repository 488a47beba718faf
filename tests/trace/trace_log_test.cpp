// The strict trace reader and the one-line summary: packets written by the
// simulator's trace writer read back with their direction, time and bytes;
// a trace that stops fitting its format ends at the line that says why,
// after the packets before it.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acs_responses.h"
#include "gateway/trace.h"
#include "message_header.h"
#include "trace_log.h"
#include "trace_summary.h"

namespace {

// A message header (extended, version 4) and `body_bytes` of body.
std::vector<uint8_t> st_message(COMMAND command, uint8_t options, uint16_t packet_id, std::size_t body_bytes,
                                STATUS status = STATUS_SUCCESS) {
  // The body starts out zeroed, so a field that no caller sets reads as zero.
  std::vector<uint8_t> m(sizeof(MESSAGE_HEADER) + body_bytes, 0);
  MESSAGE_HEADER h{};
  h.packet_id = packet_id;
  h.command = command;
  // EXTENDED is added to the caller's options, so passing 0 or ACKNOWLEDGE still gives an extended
  // header.
  h.message_options = static_cast<uint8_t>(options | EXTENDED);
  h.version = VERSION4;
  std::memcpy(m.data(), &h, sizeof h);
  // The status is the first four bytes of the body, big-endian. A shorter body has no room for it,
  // and storing it would write past the vector. Requests get the default STATUS_SUCCESS here too,
  // although their summary must show no status.
  if (body_bytes >= 4) store_be32(m.data() + sizeof h, static_cast<uint32_t>(status));
  return m;
}

// The message goes in without a CSI header. The writer puts one in front, which is why the tests
// look for the message at CSI_HEADER_SIZE.
std::string st_packet(ssisim::Direction d, const std::vector<uint8_t>& message) {
  ssisim::TracePeer peer;
  inet_pton(AF_INET, "127.0.0.1", &peer.address);
  peer.port = 40123;
  peer.pid = 77;
  return ssisim::format_trace_packet(d, peer, message.data(), message.size());
}

// A mount request, its acknowledgement and its final response.
std::string st_mount_trace() {
  // The foreign line between the second and third packets checks that the reader skips it and
  // still finds the packet after it.
  return st_packet(ssisim::Direction::from_client, st_message(COMMAND_MOUNT, 0, 302, 180)) +
         st_packet(ssisim::Direction::to_client, st_message(COMMAND_MOUNT, ACKNOWLEDGE, 302, 44, STATUS_VALID)) +
         "an unrelated line\n" +
         st_packet(ssisim::Direction::to_client, st_message(COMMAND_MOUNT, 0, 302, 52, STATUS_DRIVE_IN_USE));
}

// Drains the reader and returns the packets that came before the end or the error. The error is
// fetched only after next() has returned false, and the assignment also clears whatever the
// caller's variable held.
std::vector<TracePacket> st_read(const std::string& text, std::optional<TraceError>& error) {
  std::istringstream in(text);
  TraceReader reader(in, CsiForm::rpc);
  std::vector<TracePacket> packets;
  TracePacket p;
  while (reader.next(p)) packets.push_back(p);
  error = reader.error();
  return packets;
}

TEST(TraceReader, ReadsThePacketsTheSimulatorWrites) {
  std::optional<TraceError> error;
  std::vector<TracePacket> packets = st_read(st_mount_trace(), error);
  // The streamed text is evaluated only on failure, that is, when the error holds a value to
  // dereference.
  EXPECT_FALSE(error.has_value()) << error->line << ": " << error->reason;
  // Fatal, because the lines below index the three packets.
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].direction, TraceDirection::to_ssi);
  EXPECT_EQ(packets[1].direction, TraceDirection::to_client);
  EXPECT_EQ(packets[0].bytes.size(), CSI_HEADER_SIZE + sizeof(MESSAGE_HEADER) + 180);
  EXPECT_EQ(packets[0].line, 3u);
  EXPECT_TRUE(packets[0].time.has_value());
  EXPECT_EQ(load_be16(packets[0].bytes.data() + CSI_HEADER_SIZE), 302);

  std::vector<std::string> lines;
  for (const TracePacket& p : packets) {
    PacketSummary s = summarize_packet(p, CsiForm::rpc);
    // Joins kind, packet id and status, with "-" for no status, so one comparison covers all three
    // packets and their order.
    lines.push_back(s.kind + " " + std::to_string(s.packet_id) + " " +
                    (s.status ? std::to_string(*s.status) : std::string("-")));
    EXPECT_EQ(s.command, COMMAND_MOUNT);
    EXPECT_EQ(s.version, 4);
  }
  // The first and third messages both have options 0. Only the direction tells the request from
  // the final response.
  EXPECT_EQ(lines, (std::vector<std::string>{"request 302 -", "acknowledge 302 " + std::to_string(STATUS_VALID),
                                             "final 302 " + std::to_string(STATUS_DRIVE_IN_USE)}));
  Json j = summary_json(summarize_packet(packets[2], CsiForm::rpc));
  EXPECT_EQ(j["status"], "STATUS_DRIVE_IN_USE");
  EXPECT_EQ(j["direction"], "to_client");
  EXPECT_EQ(j["command"], "MOUNT");
}

TEST(TraceReader, StopsAtTheLineThatDoesNotFit) {
  const std::string good = st_mount_trace();
  // The odd body length leaves the last dump line short, which the "0130:" case below relies on.
  const std::string first = st_packet(ssisim::Direction::from_client, st_message(COMMAND_QUERY, 0, 1, 301));
  const std::size_t first_lines = static_cast<std::size_t>(std::count(first.begin(), first.end(), '\n'));
  struct Case {
    const char* what;
    std::string text;
    // A packet still open when the error strikes isn't counted: the extra "0130:" line gives 0,
    // although all of `first` precedes it.
    std::size_t packets;  // read before the error
    std::size_t line;
    const char* reason;
  };
  const std::string cut = good.substr(0, good.size() - 20);               // in the middle of the last dump line
  // Keeps the last packet's lines up to offset 0x30, so 48 of its bytes remain, fewer than its
  // headers need.
  const std::string last_line_cut = good.substr(0, good.rfind("0030:"));  // after whole lines, inside the headers
  // A cut inside a line leaves it without a newline, so its number is the newline count plus one;
  // a cut after a whole line needs no addition. Columns count from 1: in "0000:   7f zz 00" the
  // pair 7f stands at 9 and zz at 12.
  std::vector<Case> cases = {
      {"cut in the middle of a dump line", cut, 2,
       static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n')) + 1, "ends in the middle of a dump line"},
      {"cut after a line, inside the headers", last_line_cut, 2,
       static_cast<std::size_t>(std::count(last_line_cut.begin(), last_line_cut.end(), '\n')), "inside its headers"},
      {"a pair that is no hex", first + "SSI\n0000:   7f zz 00\n", 1, first_lines + 2, "column 12 holds no hex pair"},
      {"a dump line before any packet", "0010:   7f 00\n" + first, 0, 1, "outside a packet"},
      {"a dump line after the short last line", first + "0130:   00 00\n", 0, first_lines + 1,
       "after the short last line"},
      {"an endless dump line", first + "0000:   " + std::string(100000, '0') + "\n", 1, first_lines + 1,
       "longer than 4096"},
  };
  for (const Case& c : cases) {
    std::optional<TraceError> error;
    std::vector<TracePacket> packets = st_read(c.text, error);
    EXPECT_EQ(packets.size(), c.packets) << c.what;
    // Fatal, because the checks below dereference the error.
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->line, c.line) << c.what << ": " << error->reason;
    EXPECT_NE(error->reason.find(c.reason), std::string::npos) << c.what << ": " << error->reason;
  }
}

TEST(TraceReader, EmptyInputAndForeignLinesHoldNoPackets) {
  // Far longer than the 4096 limit that the endless dump line breaks above, but not a dump line,
  // so it must pass without an error.
  const std::string long_line = "note " + std::string(100000, 'x') + "\n";
  // The last text has a time line and a source line but no dump, which makes neither a packet nor
  // an error.
  for (const std::string& text : {std::string(""), std::string("no trace here\n"), long_line,
                                  std::string("12-20-26 16:02:13 SSI note\nPacket source: x\n")}) {
    std::optional<TraceError> error;
    EXPECT_TRUE(st_read(text, error).empty()) << text.substr(0, 40);
    EXPECT_FALSE(error.has_value()) << text.substr(0, 40);
  }
}

}  // namespace
