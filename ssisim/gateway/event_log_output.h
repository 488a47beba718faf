// Where the event logger's texts go: the event-log messages and inform
// messages received, each appended whole (--event-log FILE, else standard
// output). Once a write has failed (a full disk) nothing more is written: a
// file of its own is cut back to the messages written whole, and the
// failure is told once.
#ifndef SSISIM_GATEWAY_EVENT_LOG_OUTPUT_H
#define SSISIM_GATEWAY_EVENT_LOG_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "gateway/write_loss.h"

namespace ssisim {

class EventLogOutput {
 public:
  EventLogOutput() = default;
  ~EventLogOutput();
  EventLogOutput(const EventLogOutput&) = delete;
  EventLogOutput& operator=(const EventLogOutput&) = delete;

  // Appends to `path` (created when missing), or to standard output when
  // `path` is empty; false with errno set when the file cannot be opened.
  bool open(const std::string& path);
  // Writes `text` whole and flushes it; safe from several threads.
  void write(const std::string& text);
  // Called once, with what went wrong, when the first write fails (under the
  // output's lock; set before writing).
  void on_failure(WriteLoss::Report report) { loss_.on_failure(std::move(report)); }
  // Messages not written, from the one whose write failed on.
  std::size_t lost() const;
  // The file's name as the diagnostics give it.
  const std::string& name() const { return name_; }

 private:
  std::FILE* out_ = nullptr;
  bool own_ = false;  // a file opened here, which may be cut back
  std::string name_;
  WriteLoss loss_;
  mutable std::mutex mutex_;  // one message at a time
};

}  // namespace ssisim

#endif
