/*
 * Puts a file and its stream back in order after a failed write and starts the count of lost
 * records.
 */
#include "gateway/write_loss.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstring>

namespace ssisim {

void WriteLoss::failed(std::FILE* file, off_t whole_end, int error, const std::string& what, const std::string& after) {
  __fpurge(file);
  std::clearerr(file);
  if (whole_end >= 0 && ftruncate(fileno(file), whole_end) == 0) std::fseek(file, whole_end, SEEK_SET);
  lost_ = 1;
  // Uses the error passed in, as the calls above may have changed errno.
  if (report_) report_("cannot write " + what + ": " + std::strerror(error) + "; " + after);
}

}  // namespace ssisim
