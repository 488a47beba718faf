// Conversion of a packet trace log into a capture file: each traced packet
// (CSI header and message) becomes the data of one TCP connection, from
// the client to the SSI for requests and back for everything else. The
// client's address and port come from the CSI header where it carries them
// (the RPC form's socket address), otherwise from the options.
#ifndef TOLMA_TLX_TRACE_PCAP_H
#define TOLMA_TLX_TRACE_PCAP_H

#include <netinet/in.h>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "trace_log.h"

struct TracePcapOptions {
  CsiForm form = CsiForm::rpc;
  in_addr ssi_address{htonl(INADDR_LOOPBACK)};
  uint16_t ssi_port = 50004;
  in_addr client_address{htonl(INADDR_LOOPBACK)};  // when the header names none
  uint16_t client_port = 40000;                    // likewise
};

struct TracePcapResult {
  std::size_t packets = 0;                // written
  std::optional<TraceError> trace_error;  // the trace stopped fitting here
  std::string write_error;                // the capture file could not be written (whole)
};

TracePcapResult convert_trace_to_pcap(std::istream& trace, const std::string& pcap_path,
                                      const TracePcapOptions& options);

#endif
