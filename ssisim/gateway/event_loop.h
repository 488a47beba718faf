// The gateway's event loop. Each turn it waits in one poll for the
// descriptors registered with it, runs the handler of each that is ready,
// then the hooks of the end of the turn. What the loop carries registers
// itself: the listeners and the connections being read, the status server's
// jobs, the delivery's connections (a source of poll entries), and the
// work of the end of a turn (the profile's group commit, later answers that
// are due, deadlines); the loop knows none of them.
#ifndef SSISIM_GATEWAY_EVENT_LOOP_H
#define SSISIM_GATEWAY_EVENT_LOOP_H

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ssisim {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Handler = std::function<void()>;
  // A registration, for set_events and unwatch.
  struct Watch;

  // Polls `fd` for `events` every turn and runs `on_ready` when it is
  // ready. Descriptors are polled, and their handlers run, in the order of
  // their rank, lowest first, and within a rank in the order they were
  // registered. One registered during a turn is polled from the next.
  Watch* watch(int fd, short events, int rank, Handler on_ready);
  // Events 0: not polled until set again.
  static void set_events(Watch* w, short events);
  // The handler is not run again, from this turn on. The loop forgets `w`
  // when the next turn begins: it must not be used after that.
  void unwatch(Watch* w);

  // Poll entries another object keeps (a delivery loop's connections):
  // `add` appends them, after the loop's own, and may shorten the wait;
  // `handle` gets them back with their results when the poll reported any.
  using AddEntries = std::function<void(std::vector<pollfd>& fds, int& timeout_ms, Clock::time_point now)>;
  using HandleEntries = std::function<void(const pollfd* fds, std::size_t count)>;
  void add_source(AddEntries add, HandleEntries handle);

  // Before each poll, in the order registered and before the entries are
  // gathered (so that set_events counts from this turn on): may shorten the
  // wait (milliseconds from `now`; 60 seconds at most).
  void before_sleep(std::function<void(int& timeout_ms, Clock::time_point now)> hook);
  // After the handlers of each turn, in the order registered.
  void after_turn(Handler hook);

  // Turns until stop() is called from a handler or hook, or poll fails
  // (false, with errno set).
  bool run();
  void stop() { stopped_ = true; }

 private:
  struct Source {
    AddEntries add;
    HandleEntries handle;
  };
  std::vector<std::unique_ptr<Watch>> watches_;  // by rank, then registration
  std::vector<Source> sources_;
  std::vector<std::function<void(int&, Clock::time_point)>> before_sleep_;
  std::vector<Handler> after_turn_;
  bool stopped_ = false;
};

struct EventLoop::Watch {
  int fd;
  short events;
  int rank;
  Handler on_ready;
  bool removed = false;
};

}  // namespace ssisim

#endif
