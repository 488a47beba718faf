// Socket names, event-log texts and the packet trace format.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sstream>

#include "csi_header.h"
#include "gateway/trace.h"
#include "gateway/wire.h"
#include "packets.h"

using namespace ssisim;
using namespace ssisim_test;

TEST(SsisimSocketName, DecimalPortsOfOneToFourteenCharacters) {
  struct Case {
    const char* name;
    int port;
  } cases[] = {
      {"0", 0},   {"50004", 50004}, {"00000000050004", 50004}, {"65535", 65535}, {"65536", -1}, {"", -1}, {"5000a", -1},
      {" 5", -1}, {"-1", -1},       {"000000000000001", -1}};
  for (const Case& c : cases) EXPECT_EQ(parse_socket_name(c.name), c.port) << c.name;
}

TEST(SsisimEventLog, KeepsTypeModuleRequestIdAndText) {
  // The message is built as an IPC header, a four-byte big-endian log type and then the text. Type
  // 1 prints as "event" and type 2 as "trace".
  Bytes msg(IPC_HEADER_SIZE + 4);
  IPC_HEADER ipc{};
  ipc.module_type = TYPE_NONE;
  ipc.ipc_identifier = 12;
  std::memcpy(msg.data(), &ipc, sizeof ipc);
  store_be32(msg.data() + IPC_HEADER_SIZE, 1);
  const char text[] = "acs_query_acs: FATAL_ERROR!\n";
  // sizeof counts the closing null, so the first call sees a terminated text. The pop_back further
  // down takes exactly that byte away.
  msg.insert(msg.end(), text, text + sizeof text);
  std::string line;
  ASSERT_TRUE(format_event_log(msg.data(), msg.size(), line));
  EXPECT_NE(line.find(" event none[12]:\nacs_query_acs: FATAL_ERROR!\n"), std::string::npos) << line;

  // A text without terminator ends with the message; a trace log type.
  store_be32(msg.data() + IPC_HEADER_SIZE, 2);
  msg.pop_back();
  // After the pop the last byte is the newline, and this overwrites it. The text now ends in
  // neither newline nor null, yet the expected line ends in a newline, so the formatter has to
  // supply one itself.
  msg.back() = 'X';
  ASSERT_TRUE(format_event_log(msg.data(), msg.size(), line));
  EXPECT_NE(line.find(" trace none[12]:\nacs_query_acs: FATAL_ERROR!X\n"), std::string::npos) << line;

  // Only the length passed is short, not the buffer: three bytes cannot hold the four-byte log
  // type, so no line is produced.
  EXPECT_FALSE(format_event_log(msg.data(), IPC_HEADER_SIZE + 3, line));
}

TEST(SsisimEventLog, InformMessageShowsStatusTypeAndError) {
  // The vector starts zeroed, so the option byte is 0 and every field not stored below reads as
  // zero. The numeric offsets count from the start of the message, IPC header included.
  Bytes msg(268);
  store_be32(msg.data() + IPC_HEADER_SIZE + 4, COMMAND_UNSOLICITED_EVENT);
  store_be32(msg.data() + 224, STATUS_IPC_FAILURE);
  store_be32(msg.data() + 228, TYPE_IPC);
  // Five digits are copied without a terminator. The sixth byte stays zero and closes the expected
  // dump, 34 30 30 30 31 00, which shows the identifier as hex bytes and not as text.
  std::memcpy(msg.data() + 232, "40001", 5);
  store_be16(msg.data() + 264, 111);
  ASSERT_TRUE(is_inform_message(msg.data(), msg.size()));
  std::string line = format_inform(msg.data(), msg.size());
  EXPECT_NE(line.find("status STATUS_IPC_FAILURE, type IPC, error 111, identifier 34 30 30 30 31 00"),
            std::string::npos)
      << line;
  // A request is not an inform message, even of the same command value.
  msg[IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, message_options)] = EXTENDED;
  // Nothing but the option byte has changed since the accepting call above, so that byte alone
  // decides between the two kinds of message.
  EXPECT_FALSE(is_inform_message(msg.data(), msg.size()));
}

namespace {

// The line classes the trace decoder tells apart.
bool is_time_stamp_line(const std::string& l) {
  // The length test has to come first: it keeps the fixed indexes inside the line, and compare
  // would throw for a start beyond its end. A line of the form "01-02-03 04:05:06 SSI" followed by
  // more text passes.
  return l.size() > 21 && l[2] == '-' && l[5] == '-' && l[8] == ' ' && l[11] == ':' && l[14] == ':' &&
         l.compare(18, 3, "SSI") == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops the newline and gives no empty last entry for a text that ends in one, so the
  // line counts in the tests are counts of printed lines.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The bytes of dump lines, read the way the decoder reads them: pairs at
// positions 8, 11, 14, ...
Bytes dump_bytes(const std::vector<std::string>& lines, std::size_t first) {
  Bytes out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_EQ(l[4], ':');
    for (std::size_t p = 8; p < l.size(); p += 3)
      out.push_back(static_cast<uint8_t>(std::stoi(l.substr(p, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace

TEST(SsisimTraceFormat, PacketIsCsiHeaderAndMessageInDumpLines) {
  // The test is a round trip: the packet is printed, read back from its dump lines and compared
  // with this message and the peer's fields.
  Bytes msg = message(COMMAND_MOUNT, VERSION3, mount_body());
  TracePeer peer;
  inet_pton(AF_INET, "127.0.0.1", &peer.address);
  peer.port = 40123;
  peer.pid = 777;
  peer.seq_num = 9;
  peer.ssi_id = 555;

  for (Direction d : {Direction::from_client, Direction::to_client}) {
    std::string text = format_trace_packet(d, peer, msg.data(), msg.size());
    std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(is_time_stamp_line(lines[0])) << lines[0];
    EXPECT_NE(lines[1].find("Packet source"), std::string::npos);
    bool from_client = lines[1].find("From Client") != std::string::npos;
    EXPECT_EQ(from_client, d == Direction::from_client) << lines[1];
    EXPECT_EQ(lines[1].find("To RUVEN"), std::string::npos);
    EXPECT_EQ(lines[2].compare(0, 8, "0000:   "), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LT(lines[i].size(), 99u);
      // Only the first dump line may read as the start of a packet.
      if (i != 2) {
        EXPECT_EQ(lines[i].find("0000:"), std::string::npos) << lines[i];
      }
      // The two lines before the dump contain capitals of their own, so the check for lower-case
      // hex digits starts at the first dump line.
      if (i >= 2) {
        EXPECT_EQ(lines[i].find_first_of("ABCDEF"), std::string::npos) << lines[i];
      }
    }
    Bytes packet = dump_bytes(lines, 2);
    ASSERT_EQ(packet.size(), CSI_HEADER_SIZE + msg.size());
    EXPECT_EQ(Bytes(packet.begin() + CSI_HEADER_SIZE, packet.end()), msg);
    CSI_HEADER csi;
    std::memcpy(&csi, packet.data(), sizeof csi);
    // inet_pton stored the address in network order, so it is compared byte by byte and not as an
    // integer.
    EXPECT_EQ(Bytes(csi.xid.addr, csi.xid.addr + 4), (Bytes{127, 0, 0, 1}));
    EXPECT_EQ(csi.xid.pid.get(), 777u);
    EXPECT_EQ(csi.xid.seq_num.get(), 9u);
    EXPECT_EQ(csi.ssi_identifier.get(), 555u);
    EXPECT_EQ(csi.syntax.get(), CSI_SYNTAX_XDR);
    EXPECT_EQ(csi.proto.get(), CSI_PROTOCOL_TCP);
    EXPECT_EQ(csi.connect_type.get(), CSI_CONNECT_RPCSOCK);
    EXPECT_EQ(csi.raddr.sin_family.get(), AF_INET);
    EXPECT_EQ(csi.raddr.sin_port.get(), 40123);
    EXPECT_EQ(Bytes(csi.raddr.sin_addr, csi.raddr.sin_addr + 4), (Bytes{127, 0, 0, 1}));
    EXPECT_EQ(Bytes(csi.raddr.sin_zero, csi.raddr.sin_zero + 8), Bytes(8, 0));
  }
}

TEST(SsisimTraceFormat, DumpLinesHoldSixteenPairsAndEndAtTheLastPair) {
  Bytes bytes(33);
  // The values wrap after sixteen bytes: index 16 gives 0x100, cut to 00, and index 32 gives
  // 0x110, cut to 10. Each of the three lines therefore starts with a different byte, and 33 bytes
  // leave exactly one on the last line.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xF0 + i);
  std::string dump = hex_dump(bytes.data(), bytes.size());
  std::vector<std::string> lines = lines_of(dump);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0000:   f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff");
  EXPECT_EQ(lines[1].substr(0, 13), "0010:   00 01");
  EXPECT_EQ(lines[2], "0020:   10");
  EXPECT_EQ(dump.back(), '\n');
}

TEST(SsisimPeers, OnlyPeersOnThisHostAreServed) {
  auto addr = [](const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
  };
  std::vector<in_addr> host = {addr("10.1.2.3")};
  struct Case {
    const char* peer;
    const char* local;
    bool served;
  } cases[] = {{"127.0.0.1", "127.0.0.1", true},      {"127.5.6.7", "127.0.0.1", true},
               {"192.168.1.9", "192.168.1.9", true},  {"10.1.2.3", "192.168.1.9", true},
               {"192.168.1.8", "192.168.1.9", false}, {"8.8.8.8", "127.0.0.1", false}};
  for (const Case& c : cases) EXPECT_EQ(is_local_peer(addr(c.peer), addr(c.local), host), c.served) << c.peer;
}

TEST(SsisimTraceFormat, PasswordIsNotWritten) {
  Bytes msg = message(COMMAND_MOUNT, VERSION4, mount_body());
  constexpr std::size_t at = offsetof(MESSAGE_HEADER, access_id) + offsetof(ACCESSID, password);
  std::memcpy(msg.data() + at, "secret", 6);
  std::string text = format_trace_packet(Direction::from_client, TracePeer{}, msg.data(), msg.size());
  std::vector<std::string> lines = lines_of(text);
  Bytes packet = dump_bytes(lines, 2);
  // The size is unchanged, so the password is blanked in place and the fields behind it keep their
  // offsets.
  ASSERT_EQ(packet.size(), CSI_HEADER_SIZE + msg.size());
  EXPECT_EQ(Bytes(packet.begin() + CSI_HEADER_SIZE + at, packet.begin() + CSI_HEADER_SIZE + at + PASSWORD_SIZE),
            Bytes(PASSWORD_SIZE, 0));
  // the user id stays
  EXPECT_EQ(packet[CSI_HEADER_SIZE + offsetof(MESSAGE_HEADER, access_id)], 't');
}
