// bench_inventory VOLUMES: writes to standard output an inventory of one ACS
// and LSM with VOLUMES volumes (V00000, V00001, ...) in panels of 100 x 100
// cells, and eight drives that read them. The change benchmarks start ssisim
// on it at 1,000, 10,000 and 100,000 volumes.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  long volumes = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
  if (volumes < 1 || volumes > 100000) {
    std::fprintf(stderr, "usage: bench_inventory VOLUMES (1 to 100000)\n");
    return 2;
  }
  constexpr long CELLS = 100 * 100;
  std::printf("server state=run\ndrivetype 0 name=BENCH\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n");
  for (long p = 0; p * CELLS < volumes; ++p) std::printf("panel 0,0,%ld rows=100 cols=100\n", p + 1);
  std::printf("cap 0,0,0 size=40 priority=1 mode=manual\n");
  for (int d = 0; d < 8; ++d) std::printf("drive 0,0,90,%d type=0\n", d);
  std::printf("pool 0 low=0 high=100\n");
  for (long i = 0; i < volumes; ++i) {
    long cell = i % CELLS;
    std::printf("volume V%05ld media=0 cell=0,0,%ld,%ld,%ld\n", i, i / CELLS + 1, cell / 100, cell % 100);
  }
  return 0;
}
