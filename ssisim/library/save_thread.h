// The saves of the state file on a thread of their own: the event loop's
// thread hands over the rows of a group of changes and goes on reading and
// applying requests while the save, and its sync above all, runs here. One
// save at a time; its end makes ready_fd() readable.
//
// The store belongs to this thread from begin() until the loop's thread
// has taken the result (collect or wait); only then may that thread use the
// store again.
#ifndef SSISIM_LIBRARY_SAVE_THREAD_H
#define SSISIM_LIBRARY_SAVE_THREAD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/rows.h"
#include "library/store.h"

namespace ssisim::library {

class SaveThread {
 public:
  explicit SaveThread(Store& store) : store_(store) {}
  // Ends the thread once the save in hand is over.
  ~SaveThread();
  SaveThread(const SaveThread&) = delete;
  SaveThread& operator=(const SaveThread&) = delete;

  // Makes the descriptor that tells of a save's end; false with a message
  // when it cannot be made. The thread itself starts with the first save.
  bool open(std::string& error);
  // Readable once a save has ended and until its result is taken.
  int ready_fd() const { return ready_fd_; }

  struct Result {
    bool ok = false;
    std::string error;       // why not
    bool broken = false;     // Store::broken() after it
    int64_t generation = 0;  // Store::generation() after it
  };
  // Starts the save of `rows` (Store::save_rows). Only while none runs.
  void begin(std::vector<Row> rows);
  // A save was begun and its result not taken yet.
  bool busy() const { return busy_; }
  // The result of the save begun, once it has ended; none while it runs.
  std::optional<Result> collect();
  // The result of the save begun, waited for.
  Result wait();

 private:
  void run();
  Result take();

  Store& store_;
  int ready_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a save to run, or the end
  std::condition_variable ended_;
  std::vector<Row> rows_;
  bool pending_ = false;  // rows_ wait for the thread
  bool stop_ = false;
  std::optional<Result> result_;
  std::atomic<bool> done_{false};  // result_ is there: a cheap look for the loop
  bool busy_ = false;              // the loop's own account
};

}  // namespace ssisim::library

#endif
