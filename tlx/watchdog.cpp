/*
 * Ends the process from a SIGALRM handler once a real-time timer runs out. Arming copies the
 * messages and exit status into static storage, installs the handler and starts the timer, in that
 * order. The handler then needs only write and _exit.
 */
#include "watchdog.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "exit_status.h"

namespace {

// Composed outside the handler; the handler reads them only while the
// timer runs, and they change only with the timer stopped.
char st_stderr_text[1024];
char st_stdout_text[1024];
size_t st_stderr_len = 0;
size_t st_stdout_len = 0;
volatile sig_atomic_t st_exit_status = EXIT_NO_ANSWER;

void st_write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    // Gives up on an error or an empty write rather than retry.
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

extern "C" void st_fire(int) {
  st_write_all(STDOUT_FILENO, st_stdout_text, st_stdout_len);
  st_write_all(STDERR_FILENO, st_stderr_text, st_stderr_len);
  // _exit runs no exit handlers and flushes no stdio buffers, neither of which a signal handler
  // may do.
  _exit(st_exit_status);
}

// Cuts text to the room available; no terminator is stored, as the length is kept separately.
size_t st_keep(char* into, size_t room, const std::string& text) {
  size_t n = text.size() < room ? text.size() : room;
  std::memcpy(into, text.data(), n);
  return n;
}

}  // namespace

void watchdog_disarm() {
  struct itimerval off {};
  setitimer(ITIMER_REAL, &off, nullptr);
}

void watchdog_arm(double seconds, const std::string& to_stderr, const std::string& to_stdout, int exit_status) {
  watchdog_disarm();
  st_exit_status = exit_status;
  st_stderr_len = st_keep(st_stderr_text, sizeof st_stderr_text, to_stderr);
  st_stdout_len = st_keep(st_stdout_text, sizeof st_stdout_text, to_stdout);

  struct sigaction action {};
  action.sa_handler = st_fire;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);

  // The floor matters because a zero it_value would disarm the timer. 2.5 seconds becomes 2 s and
  // 500000 us.
  long usec = seconds <= 0.001 ? 1000 : static_cast<long>(seconds * 1e6);
  struct itimerval timer {};
  timer.it_value.tv_sec = usec / 1000000;
  timer.it_value.tv_usec = usec % 1000000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}
