// A point on the monotonic clock by which a wait of the client library must
// end, and the milliseconds left until it. Internal to the toolkit.
#ifndef TOLMA_CL_DEADLINE_H
#define TOLMA_CL_DEADLINE_H

#include <time.h>

#include <climits>

struct CL_DEADLINE {
  bool limited = false;  // false: the wait has no end
  long long at_ns = 0;   // on CLOCK_MONOTONIC
};

inline long long cl_monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// `ms` milliseconds from now; a negative `ms` sets no deadline.
inline CL_DEADLINE cl_deadline_in_ms(long long ms) {
  CL_DEADLINE d;
  if (ms < 0) return d;
  const long long now = cl_monotonic_ns();
  d.limited = true;
  d.at_ns = ms > (LLONG_MAX - now) / 1000000LL ? LLONG_MAX : now + ms * 1000000LL;
  return d;
}

// Milliseconds left (0 once the deadline passed), -1 for none.
inline long long cl_ms_left(const CL_DEADLINE& d) {
  if (!d.limited) return -1;
  const long long left = d.at_ns - cl_monotonic_ns();
  return left <= 0 ? 0 : left / 1000000LL;
}

inline bool cl_deadline_passed(const CL_DEADLINE& d) { return d.limited && cl_monotonic_ns() >= d.at_ns; }

#endif
