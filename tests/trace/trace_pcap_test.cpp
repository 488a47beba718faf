// tlx trace pcap's conversion: the client's side of each connection from
// the CSI header's socket address, else from its transaction id, else (ADI
// form, or a header without either) from the options; requests go to the
// SSI, everything else comes from it; the traced bytes are the data.
#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "be.h"
#include "csi_header.h"
#include "message_header.h"
#include "test_process.h"
#include "trace.h"
#include "trace_pcap.h"

namespace {

struct Seen {
  std::string from;  // address:port of the first data frame
  std::string to;
  std::vector<uint8_t> data;
};

std::string st_endpoint(const u_char* address, uint16_t port) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, address, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

Seen st_first_data(const std::string& path) {
  Seen s;
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* p = pcap_open_offline(path.c_str(), errbuf);
  EXPECT_NE(p, nullptr) << errbuf;
  if (p == nullptr) return s;
  pcap_pkthdr* h = nullptr;
  const u_char* b = nullptr;
  while (pcap_next_ex(p, &h, &b) == 1) {
    if (h->caplen <= 40) continue;
    s.from = st_endpoint(b + 12, load_be16(b + 20));
    s.to = st_endpoint(b + 16, load_be16(b + 22));
    s.data.assign(b + 40, b + h->caplen);
    break;
  }
  pcap_close(p);
  return s;
}

// One traced packet: a CSI header of `csi_size` bytes and a version 4 message.
std::string st_trace(const std::string& source, const std::vector<uint8_t>& csi, std::vector<uint8_t>& packet) {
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
  std::strcpy(adi.xid_client_name, "client");
  adi.syntax = CSI_SYNTAX_XDR;
  adi.proto = CSI_PROTOCOL_ADI;
  adi.connect_type = CSI_CONNECT_ADI;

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
  for (const Case& c : cases) {
    std::vector<uint8_t> packet;
    std::istringstream trace(st_trace(c.source, c.csi, packet));
    TracePcapOptions options;
    options.form = c.form;
    inet_pton(AF_INET, "127.0.0.2", &options.ssi_address);
    options.ssi_port = 50123;
    inet_pton(AF_INET, "127.0.0.3", &options.client_address);
    options.client_port = 40999;
    const std::string out = dir.file("out.pcap");
    TracePcapResult r = convert_trace_to_pcap(trace, out, options);
    EXPECT_EQ(r.packets, 1u) << c.what;
    EXPECT_FALSE(r.trace_error.has_value()) << c.what << ": " << r.trace_error->reason;
    Seen s = st_first_data(out);
    EXPECT_EQ(s.from, c.from) << c.what;
    EXPECT_EQ(s.to, c.to) << c.what;
    EXPECT_EQ(s.data, packet) << c.what;
  }

  std::istringstream empty("");
  TracePcapResult unwritable = convert_trace_to_pcap(empty, dir.file("no/such/x.pcap"), {});
  EXPECT_FALSE(unwritable.write_error.empty());
}

}  // namespace
