#include "exporter_poll.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "exporter_snapshot.h"
#include "exporter_text.h"

namespace {

// The child's report: "ok\n" and the text, or "failed\n" and the reason.
constexpr const char* OK_LINE = "ok\n";
constexpr const char* FAILED_LINE = "failed\n";
// The child's report is read up to this size; a longer one is a failure.
constexpr std::size_t MAX_REPORT = 64u << 20;
// How long after the watchdog's time the parent waits before it kills.
constexpr double KILL_MARGIN_SECONDS = 5;

[[noreturn]] void st_child(Context& ctx, double timeout, int out) {
  ctx.start_clock(timeout);
  LibrarySnapshot snapshot;
  Outcome o = collect_snapshot(ctx, snapshot);
  std::string report;
  if (o.ok())
    report = OK_LINE + library_metrics_text(snapshot);
  else
    report = FAILED_LINE + (o.reason.empty() ? std::string("refused: ") + acs_status(o.status) : o.reason);
  const char* p = report.data();
  std::size_t left = report.size();
  while (left > 0) {
    ssize_t n = write(out, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  _exit(0);
}

}  // namespace

bool poll_library(Context& ctx, double timeout, std::string& text, std::string& reason) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    reason = std::string("cannot start the poll: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    st_child(ctx, timeout, fds[1]);
  }
  close(fds[1]);

  // Every query of the poll has up to `timeout`; the watchdog ends the
  // child at its deadline, so this bound is met only by a child that hangs
  // beyond it.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(timeout + SUBMIT_LIMIT_SECONDS + KILL_MARGIN_SECONDS));
  std::string report;
  bool killed = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || report.size() > MAX_REPORT) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[65536];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  const std::size_t ok_size = std::strlen(OK_LINE), failed_size = std::strlen(FAILED_LINE);
  if (!killed && report.compare(0, ok_size, OK_LINE) == 0) {
    text = report.substr(ok_size);
    return true;
  }
  if (killed)
    reason = "the poll did not end within " +
             std::to_string(static_cast<int>(timeout + SUBMIT_LIMIT_SECONDS + KILL_MARGIN_SECONDS)) +
             " s and was ended";
  else if (report.compare(0, failed_size, FAILED_LINE) == 0)
    reason = report.substr(failed_size);
  else if (WIFEXITED(status))
    reason = "no answer from the gateway (the poll ended with exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  else
    reason = "the poll ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return false;
}
