// Writes a large packet trace for the trace decoder's benchmark: the packets
// of the seed traces (as ssisim recorded them: every request of the test
// driver and every response to it, in packet versions 4, 3 and 2) repeated
// in their order until the output holds at least the size asked for.
//
//   bench_tracegen MEGABYTES OUTPUT SEED...
//
// Prints the number of packets and bytes written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "trace_seed.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_tracegen MEGABYTES OUTPUT SEED...\n");
    return 2;
  }
  long megabytes = std::strtol(argv[1], nullptr, 10);
  if (megabytes <= 0 || megabytes > 4096) {
    std::fprintf(stderr, "bench_tracegen: MEGABYTES must be 1 to 4096\n");
    return 2;
  }
  std::vector<bench_seed::SeedPacket> packets;
  for (int i = 3; i < argc; ++i) {
    std::vector<bench_seed::SeedPacket> more = bench_seed::read_trace(argv[i]);
    packets.insert(packets.end(), more.begin(), more.end());
  }
  if (packets.empty()) {
    std::fprintf(stderr, "bench_tracegen: no packet in the seed traces\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const long long target = megabytes * 1024LL * 1024LL;
  long long written = 0;
  long long count = 0;
  while (written < target) {
    for (const bench_seed::SeedPacket& p : packets) {
      if (std::fwrite(p.text.data(), 1, p.text.size(), out) != p.text.size()) {
        std::perror(argv[2]);
        std::fclose(out);
        return 1;
      }
      written += static_cast<long long>(p.text.size());
      ++count;
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%lld packets, %lld bytes\n", count, written);
  return 0;
}
