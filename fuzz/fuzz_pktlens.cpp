// The trace decoder on arbitrary trace text: the input is the trace log that
// td_get_packet reads from standard input. The report goes to /dev/null.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "td_decode.h"
#include "td_print.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 256 * 1024) return 0;
  // The options follow from the bytes, so that a crash replays as it came.
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  td_output_format = static_cast<int>(sum & 1u);
  td_adi_protocol = static_cast<int>((sum >> 1) & 1u);

  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (in == nullptr) return 0;
  std::FILE* saved = stdin;
  stdin = in;
  td_get_packet();
  stdin = saved;
  std::fclose(in);
  return 0;
}
