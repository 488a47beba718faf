/*
 * Splits a text trace into packets, keeping each packet's lines and decoding its hex dump. Text
 * lines gather in `header` until a dump line starts a packet and takes them over. Later dump lines
 * extend the last packet.
 */
#include "trace_seed.h"

#include <cstdio>
#include <cstring>

namespace bench_seed {

namespace {

int st_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length is tested first, so line[4] is always inside the string.
bool st_dump_line(const char* line) { return std::strlen(line) > 5 && line[4] == ':'; }

}  // namespace

std::vector<SeedPacket> read_trace(const char* path) {
  std::vector<SeedPacket> packets;
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return packets;
  std::string header;  // lines seen since the last dump line
  bool in_dump = false;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (!st_dump_line(line)) {
      if (in_dump) header.clear();
      in_dump = false;
      header += line;
      continue;
    }
    // Offset 0000 starts a packet; so does the first dump line of all, which leaves packets.back()
    // valid below.
    if (std::strncmp(line, "0000:", 5) == 0 || packets.empty()) {
      SeedPacket p;
      p.text = header;
      p.request = header.find("From Client") != std::string::npos;
      packets.push_back(std::move(p));
      header.clear();
    }
    in_dump = true;
    SeedPacket& p = packets.back();
    p.text += line;
    // A pair of hex digits advances two characters, anything else one: " 1F" skips the space, then
    // yields 31.
    for (const char* c = line + 5; c[0] != '\0' && c[1] != '\0'; ++c) {
      int hi = st_hex(c[0]);
      int lo = st_hex(c[1]);
      if (hi < 0 || lo < 0) continue;
      p.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      ++c;
    }
  }
  std::fclose(f);
  return packets;
}

}  // namespace bench_seed
