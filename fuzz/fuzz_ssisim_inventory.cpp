// The simulated library's inventory reader on arbitrary text: an inventory
// it accepts is written back, and what it writes must read back to the same
// text (the state file relies on it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ssisim::library::Model model;
  std::string error;
  if (!ssisim::library::parse_inventory(text, model, error)) return 0;

  std::string written = ssisim::library::write_inventory(model);
  ssisim::library::Model again;
  if (!ssisim::library::parse_inventory(written, again, error)) {
    std::fprintf(stderr, "written inventory does not read back: %s\n%s", error.c_str(), written.c_str());
    std::abort();
  }
  std::string rewritten = ssisim::library::write_inventory(again);
  if (rewritten != written) {
    std::fprintf(stderr, "inventory changes on a round trip:\n%s\n---\n%s", written.c_str(), rewritten.c_str());
    std::abort();
  }
  return 0;
}
