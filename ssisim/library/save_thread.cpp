/*
 * Runs one save at a time on a worker thread and passes its outcome back to the event loop's
 * thread. The loop calls open once, then begin, then collect or wait before the next begin; run
 * does the save in between. The rows, the flags pending_ and stop_ and the result cross threads
 * under mutex_, while busy_ is touched by the loop's side alone.
 */
#include "library/save_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ssisim::library {

SaveThread::~SaveThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // run() tests pending_ before it heeds stop_, so rows already handed over are still saved. The
  // descriptor is closed only after the join because run() writes to it.
  if (thread_.joinable()) thread_.join();
  if (ready_fd_ >= 0) close(ready_fd_);
}

bool SaveThread::open(std::string& error) {
  if (ready_fd_ >= 0) return true;
  ready_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ready_fd_ < 0) {
    error = std::string("cannot create the state file's save notice: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void SaveThread::begin(std::vector<Row> rows) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_ = std::move(rows);
    pending_ = true;
    // Started with the first save, not with the store: a process that
    // forks after start-up (a test's child) then gets it too.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  busy_ = true;
  wake_.notify_one();
}

void SaveThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;  // stopped with nothing in hand
    std::vector<Row> rows = std::move(rows_);
    pending_ = false;
    lock.unlock();
    Result r;
    r.ok = store_.save_rows(rows, r.error);
    r.broken = store_.broken();
    r.generation = store_.generation();
    lock.lock();
    result_ = std::move(r);
    done_.store(true, std::memory_order_release);
    // The result and the write to ready_fd_ happen under one hold of mutex_, so take() cannot run
    // between them and leave the descriptor readable with no result.
    ended_.notify_one();
    const uint64_t one = 1;
    ssize_t ignored = write(ready_fd_, &one, sizeof one);
    (void)ignored;
  }
}

SaveThread::Result SaveThread::take() {
  // Under mutex_.
  Result r = std::move(*result_);
  result_.reset();
  done_.store(false, std::memory_order_relaxed);
  busy_ = false;
  uint64_t count = 0;
  // Reading an eventfd sets its count back to zero, which makes ready_fd() unreadable until the
  // next save ends.
  ssize_t ignored = read(ready_fd_, &count, sizeof count);
  (void)ignored;
  return r;
}

std::optional<SaveThread::Result> SaveThread::collect() {
  if (!busy_ || !done_.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  return take();
}

// Needs a save begun and not yet taken, since only run() fills result_.
SaveThread::Result SaveThread::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return result_.has_value(); });
  return take();
}

}  // namespace ssisim::library
