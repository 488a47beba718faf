#include "ssisim.h"

#include <cstdio>

namespace ssisim {

int run_main(int, char**) {
  std::fputs("ssisim: not ready yet\n", stderr);
  return 1;
}

}  // namespace ssisim
