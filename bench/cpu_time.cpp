// cpu_time COMMAND [ARG...]: runs the command with this process's standard
// input and output and prints, on standard error, "USER SYSTEM PEAK" of it
// alone: user and system CPU seconds to the microsecond (the kernel's own
// accounting, read with wait4; time(1) rounds them to 10 ms) and its peak
// resident memory in KiB. Exits with the command's status (127 when it could
// not be started, 128+N when signal N ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cpu_time COMMAND [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "cpu_time: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "cpu_time: %s: %s\n", argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "cpu_time: wait4: %s\n", std::strerror(errno));
      return 127;
    }
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  std::fprintf(stderr, "%.6f %.6f %ld\n", seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
