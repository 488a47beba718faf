// bench_inventory VOLUMES: writes to standard output an inventory of one ACS
// with VOLUMES volumes in panels of 100 x 100 cells, and eight drives that
// read them. The first 100,000 are V00000 to V99999, the next A00000 to
// I99999; LSM 0,0 holds the first 800,000 (panels 1 to 80; the drives are on
// panel 90), LSM 0,1 the rest. The change benchmarks start ssisim on it at
// 1,000, 10,000, 100,000 and 1,000,000 volumes.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  long volumes = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
  if (volumes < 1 || volumes > 1000000) {
    std::fprintf(stderr, "usage: bench_inventory VOLUMES (1 to 1000000)\n");
    return 2;
  }
  constexpr long CELLS = 100 * 100;
  constexpr long FIRST_LSM = 80 * CELLS;
  std::printf("server state=run\ndrivetype 0 name=BENCH\nmedia 0 name=DATA drives=0\nacs 0\nlsm 0,0\n");
  for (long p = 0; p * CELLS < volumes && p * CELLS < FIRST_LSM; ++p)
    std::printf("panel 0,0,%ld rows=100 cols=100\n", p + 1);
  if (volumes > FIRST_LSM) {
    std::printf("lsm 0,1\n");
    for (long p = 0; FIRST_LSM + p * CELLS < volumes; ++p) std::printf("panel 0,1,%ld rows=100 cols=100\n", p + 1);
  }
  std::printf("cap 0,0,0 size=40 priority=1 mode=manual\n");
  for (int d = 0; d < 8; ++d) std::printf("drive 0,0,90,%d type=0\n", d);
  std::printf("pool 0 low=0 high=100\n");
  for (long i = 0; i < volumes; ++i) {
    const long lsm = i < FIRST_LSM ? 0 : 1;
    const long in_lsm = i - lsm * FIRST_LSM;
    const long cell = in_lsm % CELLS;
    const char letter = i < 100000 ? 'V' : static_cast<char>('A' + i / 100000 - 1);
    std::printf("volume %c%05ld media=0 cell=0,%ld,%ld,%ld,%ld\n", letter, i % 100000, lsm, in_lsm / CELLS + 1,
                cell / 100, cell % 100);
  }
  return 0;
}
