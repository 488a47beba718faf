/*
 * Appends each text under one lock and flushes it, noting a file's end beforehand so that a failed
 * write can be reported to loss_ with the place to cut back to. open() must finish before threads
 * write, as out_ is tested outside the lock.
 */
#include "gateway/event_log_output.h"

#include <unistd.h>

#include <cerrno>

namespace ssisim {

EventLogOutput::~EventLogOutput() {
  // Standard output leaves own_ false and so stays open.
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
  if (loss_.skip()) return;
  // Every message is flushed: the file ends here, whole.
  const off_t end = own_ ? lseek(fileno(out_), 0, SEEK_END) : -1;
  if (std::fwrite(text.data(), 1, text.size(), out_) == text.size() && std::fflush(out_) == 0) return;
  const int error = errno;
  loss_.failed(out_, end, error, "event log " + name_, "this message and those after it are not logged");
}

std::size_t EventLogOutput::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loss_.lost();
}

}  // namespace ssisim
