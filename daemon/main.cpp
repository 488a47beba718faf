// holdproc: a parent process for test scripts. It prints its process id,
// waits until one of the handled signals has been caught, prints a closing
// line and ends with status 0. SIGHUP, SIGTERM, SIGQUIT and SIGCHLD are caught;
// every other signal keeps its default action.

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

pid_t parent_pid;

constexpr int st_handled[] = {SIGHUP, SIGTERM, SIGQUIT, SIGCHLD};

// Writes the whole text to standard output at once, so that a reader on a
// pipe sees each line as soon as it is complete. Safe inside a handler.
void st_put(const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = write(STDOUT_FILENO, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

void sighdlr(int sig) {
  // The handler stays installed (no SA_RESETHAND); SIGTERM, SIGQUIT and
  // SIGCHLD need nothing more than to end the wait.
  if (sig == SIGHUP) {
    int saved = errno;
    static const char line[] = "SIGHUP received \n";
    st_put(line, sizeof line - 1);
    errno = saved;
  }
}

}  // namespace

int main() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = sighdlr;
  sigemptyset(&sa.sa_mask);
  for (int sig : st_handled) sigaddset(&sa.sa_mask, sig);
  for (int sig : st_handled) {
    if (sigaction(sig, &sa, nullptr) != 0) return 1;
  }

  sigset_t held, wait_mask;
  sigemptyset(&held);
  for (int sig : st_handled) sigaddset(&held, sig);

  // A parent may have left some of them blocked; the handler must run before
  // kill returns, so they are let through first.
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  kill(getpid(), SIGHUP);

  // From here on the handled signals are held back until the wait begins, so
  // that one arriving right after the process id line is not lost.
  sigprocmask(SIG_BLOCK, &held, &wait_mask);
  for (int sig : st_handled) sigdelset(&wait_mask, sig);

  parent_pid = getpid();
  char line[80];
  int len = std::snprintf(line, sizeof line, "Parent Process ID is: %d \n", static_cast<int>(parent_pid));
  st_put(line, static_cast<size_t>(len));

  sigsuspend(&wait_mask);

  len = std::snprintf(line, sizeof line, "Parent Process #%d EXITING NORMALLY\n", static_cast<int>(parent_pid));
  st_put(line, static_cast<size_t>(len));
  return 0;
}
