// The changer configuration at its largest: parse_changer_config on a slot
// map of a million one-cell panels (7,813 panel lines, the most panels a map
// may have), next to its floor: the same text split into lines and words,
// and a million keys put into a hash map (the index that every slot lookup
// needs). Prints the fastest of ROUNDS runs of each, in milliseconds:
//
//   bench_changer_config ROUNDS
//   parse   MS
//   floor   MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_map>

#include "changer_config.h"

namespace {

std::string st_largest_map() {
  std::string text = "drive 0 0,0,10,1\n";
  const int lines = MAX_CHANGER_SLOTS / 128;
  for (int i = 0; i < lines; ++i)
    text += "panel " + std::to_string(i / 128) + "," + std::to_string(i % 128) + ",0-127 rows=1 cols=1\n";
  text += "panel 100,0,0-" + std::to_string(MAX_CHANGER_SLOTS - lines * 128 - 1) + " rows=1 cols=1\n";
  return text;
}

template <typename F>
double st_fastest_ms(int rounds, F run) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    run();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc == 2 ? std::atoi(argv[1]) : 0;
  if (rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "usage: bench_changer_config ROUNDS (1 to 100)\n");
    return 2;
  }
  const std::string text = st_largest_map();
  bool ok = true;
  double parse = st_fastest_ms(rounds, [&] {
    std::string error;
    auto config = parse_changer_config(text, "bench.conf", error);
    ok = ok && config && config->storage_slots() == MAX_CHANGER_SLOTS;
  });
  size_t words = 0;
  double floor = st_fastest_ms(rounds, [&] {
    std::istringstream in(text);
    std::string line, word;
    while (std::getline(in, line)) {
      std::istringstream w(line);
      while (w >> word) ++words;
    }
    std::unordered_map<uint32_t, size_t> index;
    for (uint32_t k = 0; k < static_cast<uint32_t>(MAX_CHANGER_SLOTS); ++k) index.emplace(k, k);
    words += index.size() > 0 ? 1 : 0;
  });
  if (!ok || words == 0) {
    std::fprintf(stderr, "bench_changer_config: the largest map was not read\n");
    return 1;
  }
  std::printf("parse\t%.2f\nfloor\t%.2f\n", parse, floor);
  return 0;
}
