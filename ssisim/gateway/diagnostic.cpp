#include "gateway/diagnostic.h"

#include <cstdarg>
#include <cstdio>

#include "gateway/wire.h"

namespace ssisim {

void diagnostic(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // One call per line: stdio writes it under the stream's lock.
  std::fprintf(stderr, "%s ssisim: %s\n", time_stamp().c_str(), text);
  std::fflush(stderr);
}

}  // namespace ssisim
