// The gateway's event loop: the order in which ready descriptors are
// handled (the server relies on it to answer messages in the order they
// came, before it takes new connections), and what registering, pausing and
// unregistering during a turn do.
#include "gateway/event_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using ssisim::EventLoop;

// A pipe with a byte in it: its read end is ready until the byte is read.
struct ReadyPipe {
  int fds[2] = {-1, -1};
  ReadyPipe() {
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], "x", 1), 1);
  }
  ~ReadyPipe() {
    close(fds[0]);
    close(fds[1]);
  }
  int fd() const { return fds[0]; }
  void drain() const {
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
  }
};

TEST(EventLoop, ReadyDescriptorsAreHandledByRankThenRegistration) {
  ReadyPipe a, b, c, d;
  EventLoop loop;
  std::string order;
  // Registered out of rank order: rank decides first, then registration.
  loop.watch(c.fd(), POLLIN, 2, [&] { order += 'c'; });
  loop.watch(a.fd(), POLLIN, 0, [&] { order += 'a'; });
  loop.watch(b.fd(), POLLIN, 1, [&] { order += 'b'; });
  loop.watch(d.fd(), POLLIN, 1, [&] { order += 'd'; });
  std::vector<std::string> hooks;
  loop.after_turn([&] { hooks.push_back("first:" + order); });
  loop.after_turn([&] {
    hooks.push_back("second");
    loop.stop();
  });
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(order, "abdc");
  EXPECT_EQ(hooks, (std::vector<std::string>{"first:abdc", "second"}));
}

TEST(EventLoop, RegistrationsMadeInATurnCountFromTheNextAndUnwatchingStopsAHandlerAtOnce) {
  ReadyPipe first, late, dropped;
  EventLoop loop;
  std::string order;
  int turns = 0;
  EventLoop::Watch* later = nullptr;
  EventLoop::Watch* gone = nullptr;
  loop.watch(first.fd(), POLLIN, 0, [&] {
    order += 'f';
    if (later == nullptr) later = loop.watch(late.fd(), POLLIN, 0, [&] { order += 'l'; });
    if (gone != nullptr) {  // ready this turn too, but not run
      loop.unwatch(gone);
      gone = nullptr;  // forgotten by the loop at the next turn
    }
  });
  gone = loop.watch(dropped.fd(), POLLIN, 1, [&] { order += 'x'; });
  loop.after_turn([&] {
    order += '|';
    if (++turns == 2) loop.stop();
  });
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(order, "f|fl|");
}

TEST(EventLoop, AWatchWithoutEventsIsNotPolledAndHooksShortenTheWait) {
  ReadyPipe paused, waker;
  EventLoop loop;
  std::string order;
  int turns = 0;
  EventLoop::Watch* p = loop.watch(paused.fd(), POLLIN, 0, [&] { order += 'p'; });
  loop.watch(waker.fd(), POLLIN, 1, [&] { order += 'w'; });
  // Paused in the first turn, taken again in the second: before_sleep runs
  // before the entries are gathered.
  loop.before_sleep([&](int& timeout, EventLoop::Clock::time_point) {
    EventLoop::set_events(p, turns == 0 ? 0 : POLLIN);
    timeout = 0;
  });
  loop.after_turn([&] {
    order += '|';
    if (++turns == 2) loop.stop();
  });
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(order, "w|pw|");
}

}  // namespace
