// Work that other threads hand to the event loop: the status server's reads
// of the library and its changes run on the loop's thread, between two
// requests, so that they see and leave the library whole.
#ifndef SSISIM_GATEWAY_LOOP_JOBS_H
#define SSISIM_GATEWAY_LOOP_JOBS_H

#include <functional>
#include <mutex>
#include <vector>

namespace ssisim {

class LoopJobs {
 public:
  LoopJobs() = default;
  ~LoopJobs();
  LoopJobs(const LoopJobs&) = delete;
  LoopJobs& operator=(const LoopJobs&) = delete;

  // Makes the pipe that wakes the loop; until then (and when it cannot be
  // made, false) no job is taken.
  bool open();
  // Readable when jobs wait; the loop polls it. -1 before open().
  int fd() const { return pipe_[0]; }
  // Queues `job` for the loop; false once the loop has ended.
  bool post(std::function<void()> job);
  // On the loop's thread: runs the queued jobs.
  void run();
  // On the loop's thread, as it ends: runs what is queued and refuses more.
  void close();

 private:
  int pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
  bool closed_ = false;
};

}  // namespace ssisim

#endif
