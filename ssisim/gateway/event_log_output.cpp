#include "gateway/event_log_output.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssisim {

EventLogOutput::~EventLogOutput() {
  if (own_ && out_ != nullptr) std::fclose(out_);
}

bool EventLogOutput::open(const std::string& path) {
  if (path.empty()) {
    out_ = stdout;
    name_ = "standard output";
    return true;
  }
  out_ = std::fopen(path.c_str(), "ae");
  if (out_ == nullptr) return false;
  own_ = true;
  name_ = path;
  return true;
}

void EventLogOutput::write(const std::string& text) {
  if (out_ == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (lost_ > 0) {
    ++lost_;
    return;
  }
  // Every message is flushed: the file ends here, whole.
  const off_t end = own_ ? lseek(fileno(out_), 0, SEEK_END) : -1;
  if (std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0) return;
  const int error = errno;
  // What stdio still holds would be written later, after the cut.
  __fpurge(out_);
  std::clearerr(out_);
  // A message in part would be read as the start of the next one.
  if (end >= 0 && ftruncate(fileno(out_), end) == 0) std::fseek(out_, end, SEEK_SET);
  lost_ = 1;
  if (report_)
    report_("cannot write event log " + name_ + ": " + std::strerror(error) +
            "; this message and those after it are not logged");
}

std::size_t EventLogOutput::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

}  // namespace ssisim
