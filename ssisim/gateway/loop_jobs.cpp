/*
 * Passes jobs to the loop's thread through a locked queue, with a pipe whose bytes make the loop's
 * poll return.
 */
#include "gateway/loop_jobs.h"

#include <fcntl.h>
#include <unistd.h>

namespace ssisim {

bool LoopJobs::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pipe_[0] >= 0) return true;
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return false;
  }
  return true;
}

LoopJobs::~LoopJobs() {
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

bool LoopJobs::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || pipe_[1] < 0) return false;
  queue_.push_back(std::move(job));
  char byte = 1;
  ssize_t ignored = write(pipe_[1], &byte, 1);  // a full pipe already wakes the loop
  (void)ignored;
  return true;
}

void LoopJobs::run() {
  char sink[64];
  // Drain before taking the queue: a job posted in between leaves its byte, so the loop wakes
  // again.
  while (pipe_[0] >= 0 && read(pipe_[0], sink, sizeof sink) > 0) {
  }
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs.swap(queue_);
  }
  // Run without the lock, so a job may itself post.
  for (auto& job : jobs) job();
}

void LoopJobs::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  run();
}

}  // namespace ssisim
