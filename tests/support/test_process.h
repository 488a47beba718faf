// Programs a test starts as child processes: the simulated SSI (ssisim),
// which runs until it is stopped, and programs that run to their end with
// their output collected. Every wait is bounded and every started process
// is stopped on every path.
#ifndef TOLMA_TESTS_SUPPORT_TEST_PROCESS_H
#define TOLMA_TESTS_SUPPORT_TEST_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tolma_test {

// A fresh directory for a test's files, removed with its contents when the
// object goes. path() is empty when none could be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `text` to `name` inside the directory; its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// The whole content of a file, "" when it cannot be read.
std::string read_file(const std::string& path);
// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);
// Whether `path` names an existing file (false for "").
bool program_built(const std::string& path);
// The simulator of this build: $TOLMA_BUILD_DIR/ssisim/ssisim.
std::string ssisim_binary();
// The simulator's example inventory: $TOLMA_SOURCE_DIR/ssisim/library/inventory.example
// (from the current directory when the variable is not set).
std::string example_inventory();

// How a child's environment is made from the test's own.
struct Environment {
  bool drop_tolma = false;         // leave out every TOLMA_ variable
  std::vector<std::string> unset;  // names left out
  std::vector<std::string> add;    // NAME=VALUE entries, in place of an inherited NAME
};

struct SimOptions {
  SimOptions() = default;         // not an aggregate: SimProcess({"--option"}) means arguments
  std::string binary;             // "" for ssisim_binary()
  std::vector<std::string> args;  // options after the program name
  bool raw = false;               // when false, --socket 0 --ready-file are put first
  int fd_limit = 0;               // when not 0, caps the program's open descriptors
  Environment env;
  int stop_grace_ms = 10000;  // how long the stop on destruction waits before SIGKILL
  // When not 0, the program is started this much later while the constructor
  // returns at once, as a server that comes back after a while would.
  int start_delay_ms = 0;
};

// The simulator for one test: started at construction with standard input
// from /dev/null and standard output and error in files of its own
// directory; stopped (SIGTERM, then SIGKILL) when the object goes.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args, bool raw = false, int fd_limit = 0);
  explicit SimProcess(SimOptions options);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Waits at most `timeout_ms` for the ready line "ssisim: ready on socket N"
  // (in the ready file, or on standard output when none was asked for);
  // false when the program ended or did not get ready in time.
  bool wait_ready(int timeout_ms = 10000);
  int port() const { return port_; }
  // The port as the SSI socket name, "" before the program is ready.
  std::string socket() const { return port_ > 0 ? std::to_string(port_) : std::string(); }
  pid_t pid() const { return pid_; }
  // False once the program has ended.
  bool alive();
  // Sends `sig` and waits at most `grace_ms`, then kills; the exit status
  // (128 + signal when ended by one).
  int stop(int sig = SIGTERM, int grace_ms = 10000);
  // Waits at most `timeout_ms` for the program to end by itself: its exit
  // status, or -1 when it is still running.
  int wait_exit(int timeout_ms);
  std::string output() const;  // standard output so far
  std::string errors() const;  // standard error so far
  const TempDir& dir() const { return dir_; }

 private:
  void reaped(int wstatus);

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = -1;
  int status_ = -1;
  int stop_grace_ms_ = 10000;
};

struct RunOptions {
  std::string argv0;  // "" for the binary's path
  Environment env;
  std::string input;       // standard input: this file, "" for /dev/null
  int timeout_ms = 60000;  // killed when it has not ended by then
  // Asked while the program runs: when it says true, the program is killed.
  std::function<bool()> give_up;
};

struct RunResult {
  bool started = false;  // the program was started (its output could be collected)
  int status = -1;       // exit status; -1 when it did not start, was killed or ended by a signal
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs `binary` with `args` until it ends (bounded by the options).
RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const RunOptions& options = {});

// Called in a child right after fork (`parent`: getpid() before the fork):
// the system kills the child when the test process ends, however it ends, so
// that a test that crashes leaves nothing running. Every program started
// here does so.
void end_with_parent(pid_t parent);

// Waits at most `timeout_ms` for `pid` to end, killing it otherwise: its
// exit status, or -1 when it had to be killed or ended by a signal.
int wait_bounded(pid_t pid, int timeout_ms);

}  // namespace tolma_test

#endif
