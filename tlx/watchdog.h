// The last line of defence against a wait without end. The client library
// retries a refused connection for many seconds and reads with its own
// limits; the watchdog ends the process with EXIT_NO_ANSWER when the
// invocation's time is up, whatever call it is in. Its messages are
// composed before it is armed, since the signal handler may only write.
#ifndef TOLMA_TLX_WATCHDOG_H
#define TOLMA_TLX_WATCHDOG_H

#include <string>

// Arms (or re-arms) the watchdog to fire in `seconds` (at least 1 ms):
// `to_stderr` goes to standard error, `to_stdout` (may be empty) to
// standard output, then the process exits with `exit_status`.
void watchdog_arm(double seconds, const std::string& to_stderr, const std::string& to_stdout, int exit_status);

// Stops the watchdog.
void watchdog_disarm();

#endif
