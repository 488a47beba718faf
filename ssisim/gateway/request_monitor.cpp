/*
 * Follows each request from arrival to final response and turns the results into a short history
 * and Prometheus text. An arrival gets a serial, which keys its open entry; finishing looks that
 * entry up, updates the counters and the histogram, removes it and marks the history record if it
 * is still there. A request can also be finished by its message id, which is first translated to
 * the serial. One mutex guards all of this state.
 */
#include "gateway/request_monitor.h"

#include <cstdio>

#include "protocol/faults.h"

namespace ssisim {

namespace {

// Open requests remembered at most; older ones are forgotten (their final
// response is then not timed).
constexpr std::size_t MAX_OPEN = 65536;

// Wall time is only for the record shown to readers; durations come from the steady clock, so a
// clock adjustment cannot distort them.
int64_t st_wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string st_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace

uint64_t RequestMonitor::received(MESSAGE_ID message_id, COMMAND command, int32_t version, uint16_t return_port,
                                  std::string faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  RequestRecord r;
  r.serial = next_serial_++;
  r.message_id = message_id;
  r.command = command;
  r.version = version;
  r.return_port = return_port;
  r.received_ms = st_wall_ms();
  r.faults = std::move(faults);
  recent_.push_front(r);
  if (recent_.size() > RECENT) recent_.pop_back();
  // Serials only grow, so the map's first entry is the oldest. Its message id is unmapped only if
  // it still points to this serial: a newer request may have taken the same id.
  if (open_.size() >= MAX_OPEN) {
    auto oldest = open_.begin();
    auto id = by_id_.find(oldest->second.message_id);
    if (id != by_id_.end() && id->second == oldest->first) by_id_.erase(id);
    open_.erase(oldest);
  }
  open_[r.serial] = Open{message_id, Clock::now(), command};
  // Refused requests carry id 0 and can be finished by serial only.
  if (message_id != 0) by_id_[message_id] = r.serial;
  ++received_[command];
  return r.serial;
}

// A serial that is unknown, forgotten or already finished changes nothing, so a request is counted
// at most once.
void RequestMonitor::finished(uint64_t serial, STATUS status) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(serial);
  if (it == open_.end()) return;
  double seconds = std::chrono::duration<double>(Clock::now() - it->second.since).count();
  ++finished_[{it->second.command, status}];
  Histogram& h = durations_[it->second.command];
  // Buckets are cumulative: 0.03 s raises the seven from 0.05 up, while 70 s raises none and shows
  // only in count.
  for (std::size_t i = 0; i < std::size(BUCKETS); ++i)
    if (seconds <= BUCKETS[i]) ++h.buckets[i];
  h.sum += seconds;
  ++h.count;
  auto id = by_id_.find(it->second.message_id);
  if (id != by_id_.end() && id->second == serial) by_id_.erase(id);
  open_.erase(it);
  for (RequestRecord& r : recent_)
    if (r.serial == serial) {
      r.finished = true;
      r.status = status;
      r.seconds = seconds;
      break;
    }
}

void RequestMonitor::finished_request(MESSAGE_ID message_id, STATUS status) {
  uint64_t serial = 0;
  {
    // The lock ends with this block because finished() takes the same non-recursive mutex. If the
    // request is finished in between, finished() finds no entry and returns.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = by_id_.find(message_id);
    if (it == by_id_.end()) return;
    serial = it->second;
  }
  finished(serial, status);
}

std::vector<RequestRecord> RequestMonitor::recent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {recent_.begin(), recent_.end()};
}

std::string RequestMonitor::metrics_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  out += "# HELP ssisim_requests_received_total Requests received, by command.\n";
  out += "# TYPE ssisim_requests_received_total counter\n";
  for (const auto& [command, n] : received_)
    out += "ssisim_requests_received_total{command=\"" + command_name(command) + "\"} " + std::to_string(n) + "\n";
  out +=
      "# HELP ssisim_requests_completed_total Requests answered with their final response, by command and "
      "the response's status.\n";
  out += "# TYPE ssisim_requests_completed_total counter\n";
  for (const auto& [key, n] : finished_)
    out += "ssisim_requests_completed_total{command=\"" + command_name(key.first) + "\",status=\"" +
           status_name(key.second) + "\"} " + std::to_string(n) + "\n";
  out += "# HELP ssisim_request_duration_seconds Time from a request's arrival to its final response, by command.\n";
  out += "# TYPE ssisim_request_duration_seconds histogram\n";
  for (const auto& [command, h] : durations_) {
    std::string label = "command=\"" + command_name(command) + "\"";
    for (std::size_t i = 0; i < std::size(BUCKETS); ++i)
      out += "ssisim_request_duration_seconds_bucket{" + label + ",le=\"" + st_number(BUCKETS[i]) + "\"} " +
             std::to_string(h.buckets[i]) + "\n";
    out += "ssisim_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(h.count) + "\n";
    out += "ssisim_request_duration_seconds_sum{" + label + "} " + st_number(h.sum) + "\n";
    out += "ssisim_request_duration_seconds_count{" + label + "} " + std::to_string(h.count) + "\n";
  }
  out += "# HELP ssisim_requests_in_flight Requests received whose final response has not been given.\n";
  out += "# TYPE ssisim_requests_in_flight gauge\n";
  // Requests forgotten at the limit drop out of this gauge too, so it never exceeds MAX_OPEN.
  out += "ssisim_requests_in_flight " + std::to_string(open_.size()) + "\n";
  return out;
}

}  // namespace ssisim
