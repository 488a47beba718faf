#include "big_library.h"

#include <cstdio>

namespace http_test {

namespace {

constexpr std::size_t ROWS = 25, COLS = 40, CELLS = ROWS * COLS;

std::size_t st_half(std::size_t volumes) { return (volumes + 1) / 2; }

}  // namespace

std::string big_library_cell(std::size_t n, std::size_t volumes) {
  const std::size_t half = st_half(volumes);
  const std::size_t lsm = n < half ? 0 : 1, in_lsm = n - lsm * half;
  const std::size_t cell = in_lsm % CELLS;
  return "0," + std::to_string(lsm) + "," + std::to_string(in_lsm / CELLS + 1) + "," + std::to_string(cell / COLS) +
         "," + std::to_string(cell % COLS);
}

std::string big_inventory(std::size_t volumes) {
  const std::size_t panels = (st_half(volumes) + CELLS - 1) / CELLS + 10;
  std::string out =
      "server state=run\ndrivetype 0 name=QX1\nmedia 0 name=DATA1 drives=0\n"
      "media 1 name=CLEAN1 clean=always max-cleaning=100 drives=0\nacs 0\nlsm 0,0\nlsm 0,1\n";
  for (int lsm = 0; lsm < 2; ++lsm)
    for (std::size_t p = 1; p <= panels; ++p)
      out += "panel 0," + std::to_string(lsm) + "," + std::to_string(p) + " rows=" + std::to_string(ROWS) +
             " cols=" + std::to_string(COLS) + "\n";
  out += "cap 0,0,0 size=40 priority=1 mode=manual\n";
  for (int d = 0; d < 16; ++d)
    out += "drive 0," + std::to_string(d % 2) + ",120," + std::to_string(d / 2) + " type=0\n";
  out += "pool 0 low=0 high=100\npool 5 low=100 high=20000\n";
  out.reserve(out.size() + volumes * 48);
  char label[16];
  for (std::size_t n = 0; n < volumes; ++n) {
    std::snprintf(label, sizeof label, "V%05zu", n % 100000);
    const bool cleaning = n % 997 == 0, scratch = !cleaning && n % 10 == 3;
    out += std::string("volume ") + label + (cleaning ? " media=1" : " media=0") +
           " cell=" + big_library_cell(n, volumes) +
           (cleaning  ? " clean=100,3"
            : scratch ? " pool=5"
                      : "") +
           "\n";
  }
  return out;
}

}  // namespace http_test
