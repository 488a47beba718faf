// What the status server reports about the requests: the most recent ones
// with their statuses and times, and the counters and response-time
// histograms of the metrics. The event loop records, the status server's
// thread reads; every member is safe to call from either.
#ifndef SSISIM_GATEWAY_REQUEST_MONITOR_H
#define SSISIM_GATEWAY_REQUEST_MONITOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "defs.h"
#include "identifier.h"

namespace ssisim {

struct RequestRecord {
  uint64_t serial = 0;        // 1, 2, ... in the order the requests came
  MESSAGE_ID message_id = 0;  // 0 for a request that was refused
  COMMAND command{};
  int32_t version = 0;
  uint16_t return_port = 0;
  int64_t received_ms = 0;  // wall clock, milliseconds since the epoch
  bool finished = false;
  STATUS status = STATUS_PENDING;  // of the final response, once given
  double seconds = 0;              // from arrival to the final response
  std::string faults;              // the transport faults played on it, "" for none
};

class RequestMonitor {
 public:
  static constexpr std::size_t RECENT = 100;
  // Upper bounds of the response-time histogram, in seconds.
  static constexpr double BUCKETS[] = {0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5, 10, 60};

  // A request arrived; its serial for finished().
  uint64_t received(MESSAGE_ID message_id, COMMAND command, int32_t version, uint16_t return_port, std::string faults);
  // Its final response left (or was given for delivery) with `status`.
  void finished(uint64_t serial, STATUS status);
  // The same for a request the server knows by its message id.
  void finished_request(MESSAGE_ID message_id, STATUS status);

  // The most recent requests, newest first.
  std::vector<RequestRecord> recent() const;
  // The request metrics in the Prometheus text format.
  std::string metrics_text() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Open {
    MESSAGE_ID message_id;
    Clock::time_point since;
    COMMAND command;
  };
  mutable std::mutex mutex_;
  uint64_t next_serial_ = 1;
  std::deque<RequestRecord> recent_;
  std::map<uint64_t, Open> open_;         // by serial, until finished
  std::map<MESSAGE_ID, uint64_t> by_id_;  // serial of an accepted open request
  std::map<std::pair<COMMAND, STATUS>, uint64_t> finished_;
  std::map<COMMAND, uint64_t> received_;
  struct Histogram {
    uint64_t buckets[std::size(BUCKETS)] = {};
    double sum = 0;
    uint64_t count = 0;
  };
  std::map<COMMAND, Histogram> durations_;  // by command
};

}  // namespace ssisim

#endif
