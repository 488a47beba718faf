/*
 * Forks the clients behind a shared pipe, releases them together and collects one line of text
 * from each through a pipe of its own. Reports are read in fork order, and an early one waits in
 * its pipe. Children are signalled and reaped last.
 */
#include "client_fleet.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace bench {

FleetResult run_clients(int clients, double seconds, const ClientLoop& loop) {
  FleetResult result;
  std::vector<pid_t> children;
  std::vector<int> reports;
  int go[2];
  if (pipe(go) != 0) {
    result.failed = clients;
    return result;
  }
  for (int i = 0; i < clients; ++i) {
    int out[2];
    if (pipe(out) != 0) break;
    pid_t child = fork();
    if (child < 0) {
      close(out[0]);
      close(out[1]);
      break;
    }
    if (child == 0) {
      close(out[0]);
      // The child's own copy of the write end would keep the read below from ever seeing end of
      // file.
      close(go[1]);
      char byte;
      // Every client starts when all exist.
      ssize_t ignored = read(go[0], &byte, 1);
      (void)ignored;
      double elapsed = 0;
      long trips = loop(seconds, &elapsed);
      char line[64];
      int n = std::snprintf(line, sizeof line, "%ld %.6f\n", trips, elapsed);
      ignored = write(out[1], line, static_cast<size_t>(n));
      _exit(trips < 0 ? 1 : 0);
    }
    // Closed before the next fork, so a client that dies without a line shows as end of file, not
    // as a timeout.
    close(out[1]);
    children.push_back(child);
    reports.push_back(out[0]);
  }
  close(go[0]);
  close(go[1]);  // end of file releases every client at once
  result.failed = clients - static_cast<int>(children.size());
  for (int fd : reports) {
    char line[64] = {};
    ssize_t n = 0;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(seconds * 1000) + 10000) == 1) n = read(fd, line, sizeof line - 1);
    long trips = -1;
    double elapsed = 0;
    if (n <= 0 || std::sscanf(line, "%ld %lf", &trips, &elapsed) != 2 || trips < 0) {
      ++result.failed;
    } else {
      result.requests += trips;
      if (elapsed > result.longest) result.longest = elapsed;
    }
    close(fd);
  }
  for (pid_t child : children) {
    // Stops a client still running after its timeout, which waitpid would otherwise wait for.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  return result;
}

}  // namespace bench
