// Starting and stopping the programs the end-to-end tests drive: the
// simulated SSI (ssisim) and the test driver itself. Every wait is bounded
// and every started process is stopped on every path.
#ifndef APIPROBE_TESTS_PROCESS_RUNNER_H
#define APIPROBE_TESTS_PROCESS_RUNNER_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace apiprobe_test {

// A private temporary directory, removed with its files on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// ssisim with the given profile on a port the system chooses. Ready when
// socket() is non-empty; stopped with SIGTERM (then SIGKILL) on destruction.
class Ssisim {
 public:
  Ssisim(const std::string& binary, const std::string& profile);
  ~Ssisim();
  Ssisim(const Ssisim&) = delete;
  Ssisim& operator=(const Ssisim&) = delete;
  const std::string& socket() const { return socket_; }
  const std::string& error() const { return error_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string socket_;
  std::string error_;
};

struct RunResult {
  int exit_status = -1;  // -1 when the program did not end by itself in time
  std::string out;       // its standard output
};

// Runs `binary` with `args` and an environment of the current one without
// any TOLMA_ variable plus `env`; kills it after `timeout_seconds`.
RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int timeout_seconds);

// Waits at most `timeout_seconds` for `pid` to end; kills it otherwise.
// Returns its exit status, or -1 when it had to be killed or was signalled.
int wait_bounded(pid_t pid, int timeout_seconds);

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace apiprobe_test

#endif
