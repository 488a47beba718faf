// Where the event logger's texts go: the event-log messages and inform
// messages received, each appended whole (--event-log FILE, else standard
// output). Once a write has failed (a full disk) nothing more is written: a
// file of its own is cut back to the messages written whole, and the
// failure is told once.
#ifndef SSISIM_GATEWAY_EVENT_LOG_OUTPUT_H
#define SSISIM_GATEWAY_EVENT_LOG_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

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
  void on_failure(std::function<void(const std::string&)> report) { report_ = std::move(report); }
  // Messages not written, from the one whose write failed on.
  std::size_t lost() const;
  // The file's name as the diagnostics give it.
  const std::string& name() const { return name_; }

 private:
  std::FILE* out_ = nullptr;
  bool own_ = false;  // a file opened here, which may be cut back
  std::string name_;
  std::size_t lost_ = 0;
  std::function<void(const std::string&)> report_;
  mutable std::mutex mutex_;  // one message at a time
};

}  // namespace ssisim

#endif
