#include "gateway/event_loop.h"

#include <algorithm>
#include <cerrno>

namespace ssisim {

namespace {

// The longest a turn waits with nothing due.
constexpr int MAX_WAIT_MS = 60000;

}  // namespace

EventLoop::Watch* EventLoop::watch(int fd, short events, int rank, Handler on_ready) {
  auto w = std::make_unique<Watch>(Watch{fd, events, rank, std::move(on_ready)});
  // After every registration of its rank and of lower ones.
  auto at = std::find_if(watches_.begin(), watches_.end(), [rank](const auto& other) { return other->rank > rank; });
  return watches_.insert(at, std::move(w))->get();
}

void EventLoop::set_events(Watch* w, short events) { w->events = events; }

void EventLoop::unwatch(Watch* w) { w->removed = true; }

void EventLoop::add_source(AddEntries add, HandleEntries handle) {
  sources_.push_back(Source{std::move(add), std::move(handle)});
}

void EventLoop::before_sleep(std::function<void(int&, Clock::time_point)> hook) {
  before_sleep_.push_back(std::move(hook));
}

void EventLoop::after_turn(Handler hook) { after_turn_.push_back(std::move(hook)); }

bool EventLoop::run() {
  std::vector<pollfd> fds;
  std::vector<Watch*> polled;  // the watch of each of the loop's own entries
  std::vector<std::size_t> source_at;
  while (!stopped_) {
    // Registrations removed in the turn before are forgotten now that no
    // handler of theirs can run.
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [](const auto& w) { return w->removed; }),
                   watches_.end());
    fds.clear();
    polled.clear();
    source_at.clear();
    const Clock::time_point now = Clock::now();
    int timeout = MAX_WAIT_MS;
    for (auto& hook : before_sleep_) hook(timeout, now);
    for (const auto& w : watches_) {
      if (w->events == 0) continue;
      fds.push_back(pollfd{w->fd, w->events, 0});
      polled.push_back(w.get());
    }
    for (Source& s : sources_) {
      source_at.push_back(fds.size());
      s.add(fds, timeout, now);
    }

    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) return false;
    for (std::size_t i = 0; n > 0 && i < polled.size(); ++i)
      if (fds[i].revents != 0 && !polled[i]->removed) polled[i]->on_ready();
    if (n > 0) {
      for (std::size_t i = 0; i < sources_.size(); ++i) {
        const std::size_t end = i + 1 < sources_.size() ? source_at[i + 1] : fds.size();
        sources_[i].handle(fds.data() + source_at[i], end - source_at[i]);
      }
    }
    for (auto& hook : after_turn_) hook();
  }
  return true;
}

}  // namespace ssisim
