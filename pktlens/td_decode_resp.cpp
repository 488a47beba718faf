// Response bodies of the trace decoder.
#include "td_decode_resp.h"

#include <cstdio>

#include "cl_names.h"
#include "td_decode.h"
#include "td_print.h"

int td_decode_resp(int32_t version, COMMAND command) {
  if (version >= 5) {
    std::printf("Invalid version: %d, unable to decode!\n", static_cast<int>(version));
    return 1;
  }
  std::printf("\nVersion %d %s Response\n", static_cast<int>(version), cl_command(command));
  return 0;
}
