/*
 * Reads packets one at a time from a TraceReader and hands each to a PcapWriter as data sent
 * between the client and the SSI. The direction decides which endpoint is the sender, and the
 * client's endpoint is worked out afresh for each packet. The loop ends when the reader stops or
 * the writer loses a packet, and the result tells these two apart.
 */
#include "trace_pcap.h"

#include <cstring>
#include <string>

#include "be.h"
#include "gateway/pcap_writer.h"

namespace {

// The client's side of a traced packet.
ssisim::PcapEndpoint st_client(const TracePacket& packet, const TracePcapOptions& options) {
  // The options supply the starting values. A header that carries an address but a zero port
  // replaces the address alone, and the reverse holds too.
  ssisim::PcapEndpoint client{options.client_address, options.client_port};
  if (options.form != CsiForm::rpc) return client;
  CSI_HEADER csi;
  // Copied out because a byte vector does not promise the alignment a CSI_HEADER needs. The packet
  // must hold at least that many bytes.
  std::memcpy(&csi, packet.bytes.data(), sizeof csi);
  in_addr address{};
  static_assert(sizeof csi.raddr.sin_addr == sizeof address.s_addr);
  std::memcpy(&address.s_addr, csi.raddr.sin_addr, sizeof address.s_addr);
  uint16_t port = csi.raddr.sin_port;
  if (address.s_addr == 0 && port == 0) {
    // No socket address: the transaction id carries the address and port.
    std::memcpy(&address.s_addr, csi.xid.addr, CSI_XID_ADDRESS_SIZE);
    port = load_be16(csi.xid.addr + CSI_XID_PORT_AT);
  }
  if (address.s_addr != 0) client.address = address;
  if (port != 0) client.port = port;
  return client;
}

}  // namespace

TracePcapResult convert_trace_to_pcap(std::istream& trace, const std::string& pcap_path,
                                      const TracePcapOptions& options) {
  TracePcapResult result;
  ssisim::PcapWriter writer;
  if (!writer.open(pcap_path, result.write_error)) return result;
  // The writer cuts the file back to the packets written whole and takes
  // no more: the conversion ends there.
  writer.on_failure([&result](const std::string& what) { result.write_error = what; });
  const ssisim::PcapEndpoint ssi{options.ssi_address, options.ssi_port};
  TraceReader reader(trace, options.form);
  TracePacket packet;
  std::time_t last_time = 0;
  while (reader.next(packet)) {
    // A packet without a time takes that of the packet before it: times 100, none, 107 are
    // recorded as 100, 100, 107. Until a first time is seen the value is 0, the epoch.
    if (packet.time) last_time = *packet.time;
    timeval when{last_time, 0};
    ssisim::PcapEndpoint client = st_client(packet, options);
    if (packet.direction == TraceDirection::to_ssi) {
      writer.record(client, ssi, packet.bytes.data(), packet.bytes.size(), &when);
    } else {
      writer.record(ssi, client, packet.bytes.data(), packet.bytes.size(), &when);
    }
    // Tested before the count goes up, so result.packets leaves out the packet that failed.
    if (writer.lost() > 0) break;
    ++result.packets;
  }
  // A write failure is reported alone: trace_error stays empty, since the trace was not read to
  // its end.
  if (!result.write_error.empty()) {
    result.write_error += "; the first " + std::to_string(result.packets) + " packets were written";
    writer.close();
    return result;
  }
  result.trace_error = reader.error();
  writer.close();
  return result;
}
