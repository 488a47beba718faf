// Packets read back from a packet trace that ssisim wrote: the seed of the
// response fixtures and of the generated large trace.
#ifndef TOLMA_BENCH_TRACE_SEED_H
#define TOLMA_BENCH_TRACE_SEED_H

#include <cstdint>
#include <string>
#include <vector>

#include "csi_header.h"

namespace bench_seed {

// The RPC form of the CSI header in front of every traced message.
constexpr std::size_t CSI_HEADER_BYTES = sizeof(CSI_HEADER);

struct SeedPacket {
  bool request = false;        // "From Client" on the source line
  std::string text;            // the packet's lines as they stand in the trace
  std::vector<uint8_t> bytes;  // the dumped bytes: CSI header, then the message
};

// Reads every packet of the trace at `path`; an empty list when the file
// cannot be read or holds no packet.
std::vector<SeedPacket> read_trace(const char* path);

}  // namespace bench_seed

#endif
