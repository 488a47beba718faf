// tlx trace pcap's conversion: the client's side of each connection from
// the CSI header's socket address, else from its transaction id, else (ADI
// form, or a header without either) from the options; requests go to the
// SSI, everything else comes from it; the traced bytes are the data.
#include <arpa/inet.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "be.h"
#include "captured_frames.h"
#include "csi_header.h"
#include "gateway/trace.h"
#include "message_header.h"
#include "test_process.h"
#include "trace_pcap.h"

namespace {

// One traced packet: a CSI header of `csi_size` bytes and a version 4 message.
std::string st_trace(const std::string& source, const std::vector<uint8_t>& csi, std::vector<uint8_t>& packet) {
  // Returns the trace text and overwrites `packet` with the bytes its dump holds, so the caller
  // can compare them with the captured data.
  MESSAGE_HEADER h{};
  h.packet_id = 5;
  h.command = COMMAND_IDLE;
  h.message_options = EXTENDED;
  h.version = VERSION4;
  packet = csi;
  const auto* m = reinterpret_cast<const uint8_t*>(&h);
  packet.insert(packet.end(), m, m + sizeof h);
  return "12-20-26 10:00:00 SSI test\nPacket source:\t" + source + "\n" +
         ssisim::hex_dump(packet.data(), packet.size());
}

// The records build on one another: each copy clears the address the one before it was found by,
// leaving the converter the next source to fall back on. Their order therefore matters.
TEST(TracePcap, ClientSideFromTheHeaderOrTheOptions) {
  CSI_HEADER with_address{};
  with_address.syntax = CSI_SYNTAX_XDR;
  with_address.proto = CSI_PROTOCOL_TCP;
  with_address.connect_type = CSI_CONNECT_RPCSOCK;
  with_address.raddr.sin_port = 41000;
  inet_pton(AF_INET, "10.1.2.3", with_address.raddr.sin_addr);
  CSI_HEADER with_xid = with_address;
  std::memset(&with_xid.raddr, 0, sizeof with_xid.raddr);
  inet_pton(AF_INET, "10.9.9.9", with_xid.xid.addr);
  store_be16(with_xid.xid.addr + 4, 42000);
  CSI_HEADER without = with_xid;
  std::memset(without.xid.addr, 0, sizeof without.xid.addr);
  CSI_ADI_HEADER adi{};
  // The ADI header gets a client name but no socket address, so the client's side must come from
  // the options.
  std::strcpy(adi.xid_client_name, "client");
  adi.syntax = CSI_SYNTAX_XDR;
  adi.proto = CSI_PROTOCOL_ADI;
  adi.connect_type = CSI_CONNECT_ADI;

  // Generic because the two header forms are different types; each is copied with its own size.
  auto bytes = [](const auto& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> csi;
    CsiForm form;
    const char* source;
    const char* from;
    const char* to;
  };
  // The first and last cases share the same header bytes. Only the source line differs, and it
  // swaps the two ends.
  const std::vector<Case> cases = {
      {"socket address", bytes(with_address), CsiForm::rpc, "From Client on socket 41000", "10.1.2.3:41000",
       "127.0.0.2:50123"},
      {"transaction id", bytes(with_xid), CsiForm::rpc, "From Client", "10.9.9.9:42000", "127.0.0.2:50123"},
      {"neither", bytes(without), CsiForm::rpc, "From Client", "127.0.0.3:40999", "127.0.0.2:50123"},
      {"ADI form", bytes(adi), CsiForm::adi, "From Client", "127.0.0.3:40999", "127.0.0.2:50123"},
      {"a response", bytes(with_address), CsiForm::rpc, "SSI to client socket 41000", "127.0.0.2:50123",
       "10.1.2.3:41000"},
  };
  tolma_test::TempDir dir;
  // Each case writes to the same out.pcap, so the single frame expected below also shows that a
  // conversion replaces the earlier file.
  for (const Case& c : cases) {
    std::vector<uint8_t> packet;
    std::istringstream trace(st_trace(c.source, c.csi, packet));
    TracePcapOptions options;
    options.form = c.form;
    // The addresses and ports in the options differ from those in the headers, so the captured
    // endpoints show which source was used.
    inet_pton(AF_INET, "127.0.0.2", &options.ssi_address);
    options.ssi_port = 50123;
    inet_pton(AF_INET, "127.0.0.3", &options.client_address);
    options.client_port = 40999;
    const std::string out = dir.file("out.pcap");
    TracePcapResult r = convert_trace_to_pcap(trace, out, options);
    EXPECT_EQ(r.packets, 1u) << c.what;
    EXPECT_FALSE(r.trace_error.has_value()) << c.what << ": " << r.trace_error->reason;
    const std::vector<tolma_test::CapturedFrame> frames = tolma_test::captured_data_frames(out);
    ASSERT_EQ(frames.size(), 1u) << c.what;
    EXPECT_EQ(frames[0].from, c.from) << c.what;
    EXPECT_EQ(frames[0].to, c.to) << c.what;
    // The frame must carry the CSI header as well as the message, byte for byte.
    EXPECT_EQ(frames[0].data, packet) << c.what;
  }

  // The parent directory doesn't exist, so the file can't be created. The failure must be reported
  // in write_error even though the trace holds no packets.
  std::istringstream empty("");
  TracePcapResult unwritable = convert_trace_to_pcap(empty, dir.file("no/such/x.pcap"), {});
  EXPECT_FALSE(unwritable.write_error.empty());
}

}  // namespace
