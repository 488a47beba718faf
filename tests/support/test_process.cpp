/*
 * Runs child programs for tests and collects their exit status and their output, which goes to
 * files in a temporary directory. SimProcess keeps a child running across the steps of a test,
 * while run_program waits for one to finish; both fill a Spawn and pass it to the same
 * fork-and-exec helper. The parent then polls waitpid without blocking, against a steady-clock
 * deadline. Once a child is reaped its pid must not be signalled again, as the system may give the
 * number to another process.
 */
#include "test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ready_line.h"

namespace tolma_test {

namespace {

using Clock = std::chrono::steady_clock;

// argv/envp arrays that own their strings; built before fork so that the
// child only opens, duplicates and executes.
struct Strings {
  std::vector<std::string> items;
  // The pointers lead into items, so they hold only while items is unchanged and alive. The
  // closing null is the end mark execve needs.
  std::vector<char*> pointers() {
    std::vector<char*> p;
    for (auto& s : items) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  }
};

// An entry without '=' is its own name, since substr then takes the whole string.
std::string st_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment as `env` says; an added entry replaces an inherited
// one of the same name, so that the child's lookup finds the added value.
Strings st_environment(const Environment& env) {
  std::vector<std::string> left_out = env.unset;
  for (const auto& entry : env.add) left_out.push_back(st_name(entry));
  Strings out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string name = st_name(*e);
    // Only inherited entries are dropped here; TOLMA_ entries in env.add are appended afterwards
    // and reach the child.
    if (env.drop_tolma && name.rfind("TOLMA_", 0) == 0) continue;
    bool unset = false;
    for (const auto& u : left_out) unset = unset || u == name;
    if (!unset) out.items.emplace_back(*e);
  }
  for (const auto& entry : env.add) out.items.push_back(entry);
  return out;
}

struct Spawn {
  std::string binary;
  std::string argv0;
  std::vector<std::string> args;
  Environment env;
  std::string input;  // "" for /dev/null
  std::string out;
  std::string err;
  int fd_limit = 0;
  int start_delay_ms = 0;
};

// Starts the program; -1 when fork fails. A program that cannot be started
// ends with status 127.
pid_t st_spawn(const Spawn& s) {
  Strings argv;
  argv.items.push_back(s.argv0.empty() ? s.binary : s.argv0);
  argv.items.insert(argv.items.end(), s.args.begin(), s.args.end());
  Strings envp = st_environment(s.env);
  std::vector<char*> argv_p = argv.pointers();
  std::vector<char*> env_p = envp.pointers();
  const char* input = s.input.empty() ? "/dev/null" : s.input.c_str();
  // Read before the fork, so that the child can tell whether its parent is still the same process.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  end_with_parent(parent);
  // The child does the waiting, so the caller gets the pid at once. A delay of 1500 ms becomes 1 s
  // and 500000000 ns; an interrupted sleep goes on with the remainder that nanosleep wrote back.
  if (s.start_delay_ms > 0) {
    timespec delay{s.start_delay_ms / 1000, (s.start_delay_ms % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
  }
  int in = open(input, O_RDONLY);
  int out = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Only the standard streams: a program run under a descriptor limit keeps
  // all of the rest for itself.
  for (int fd : {in, out, err})
    if (fd > 2) close(fd);
  // Lowers the hard limit as well as the soft one, so an unprivileged program cannot raise it
  // again.
  if (s.fd_limit > 0) {
    rlimit limit{static_cast<rlim_t>(s.fd_limit), static_cast<rlim_t>(s.fd_limit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  execve(s.binary.c_str(), argv_p.data(), env_p.data());
  // Reached only when execve fails. _exit, unlike exit, does not run the exit handlers or flush
  // the stream buffers that fork copied from the test.
  _exit(127);
}

// Death by a signal gives -1 here, while SimProcess::reaped reports it as 128 plus the signal
// number.
int st_exit_status(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

}  // namespace

void end_with_parent(pid_t parent) {
  // The setting survives a normal execve. Linux sends the signal when the thread that forked ends,
  // so a child started from a short-lived thread dies with that thread.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the request took hold.
  if (getppid() != parent) _exit(127);
}

TempDir::TempDir() {
  char pattern[] = "/tmp/tolma_test_XXXXXX";
  // mkdtemp writes the chosen name into the array, which is why it is not a pointer to a literal.
  // On failure path_ stays empty, and the users below test for that before they start a program.
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The overload with an error code does not throw on a failed removal, which would end the
  // program from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  std::string p = file(name);
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

// A file that cannot be opened reads as empty, which wait_ready relies on while the ready file
// does not exist yet.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool program_built(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string ssisim_binary() {
  const char* build = std::getenv("TOLMA_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/ssisim/ssisim";
}

std::string example_inventory() {
  const char* source = std::getenv("TOLMA_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/ssisim/library/inventory.example";
}

// Returns -1 for a timeout, for death by a signal and for a failed waitpid alike. The child is
// checked before the clock, so a timeout of 0 still picks up one that has already ended.
int wait_bounded(pid_t pid, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int wstatus = 0;
  for (;;) {
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return st_exit_status(wstatus);
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait ends soon, and it leaves no zombie behind.
  waitpid(pid, &wstatus, 0);
  return -1;
}

namespace {

SimOptions st_options(std::vector<std::string> args, bool raw, int fd_limit) {
  SimOptions options;
  options.args = std::move(args);
  options.raw = raw;
  options.fd_limit = fd_limit;
  return options;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> args, bool raw, int fd_limit)
    : SimProcess(st_options(std::move(args), raw, fd_limit)) {}

SimProcess::SimProcess(SimOptions options) : stop_grace_ms_(options.stop_grace_ms) {
  if (dir_.path().empty()) return;
  // These options go in front of the caller's and name the ready file that wait_ready looks at
  // first. With raw the arguments stay as given, and wait_ready falls back on standard output.
  if (!options.raw) {
    options.args.insert(options.args.begin(), {"--socket", "0", "--ready-file", dir_.file("ready")});
  }
  Spawn s;
  s.binary = options.binary.empty() ? ssisim_binary() : options.binary;
  s.args = std::move(options.args);
  s.env = std::move(options.env);
  s.out = dir_.file("stdout");
  s.err = dir_.file("stderr");
  s.fd_limit = options.fd_limit;
  s.start_delay_ms = options.start_delay_ms;
  pid_ = st_spawn(s);
}

// Runs before the members are destroyed, so the child has been stopped before its directory is
// removed.
SimProcess::~SimProcess() { stop(SIGTERM, stop_grace_ms_); }

void SimProcess::reaped(int wstatus) {
  // A child ended by SIGKILL, signal 9, gets status 137.
  status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  pid_ = -1;
}

bool SimProcess::wait_ready(int timeout_ms) {
  const std::string prefix(ssisim::READY_PREFIX);
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0 && Clock::now() < end) {
    // The ready file, or the ready line on standard output when none was asked for.
    std::string text = read_file(dir_.file("ready"));
    if (text.empty()) text = read_file(dir_.file("stdout"));
    const std::size_t at = text.find(prefix);
    // The line counts only once its newline is there; otherwise a half-written 50001 could be read
    // as port 500.
    const std::size_t eol = at == std::string::npos ? at : text.find('\n', at);
    if (eol != std::string::npos) {
      port_ = std::atoi(text.substr(at + prefix.size(), eol - at - prefix.size()).c_str());
      return port_ > 0;
    }
    // Ends the wait early when the program has exited, instead of using up the timeout.
    if (!alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Also reaps a child that has ended and stores its status, so asking changes the state.
bool SimProcess::alive() {
  int wstatus = 0;
  if (pid_ > 0 && waitpid(pid_, &wstatus, WNOHANG) == pid_) reaped(wstatus);
  return pid_ > 0;
}

int SimProcess::wait_exit(int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (alive()) {
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int SimProcess::stop(int sig, int grace_ms) {
  if (pid_ > 0) {
    kill(pid_, sig);
    // The pid is tested again because only a child that has not been reaped may be killed. A
    // second stop() sends nothing and returns the stored status.
    if (wait_exit(grace_ms) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_exit(10000);
    }
  }
  return status_;
}

std::string SimProcess::output() const { return read_file(dir_.file("stdout")); }
std::string SimProcess::errors() const { return read_file(dir_.file("stderr")); }

RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  TempDir dir;
  if (dir.path().empty()) return result;
  Spawn s;
  s.binary = binary;
  s.argv0 = options.argv0;
  s.args = args;
  s.env = options.env;
  s.input = options.input;
  s.out = dir.file("out");
  s.err = dir.file("err");
  pid_t pid = st_spawn(s);
  if (pid < 0) return result;
  // Says only that the fork worked: a binary that cannot be executed still counts as started and
  // ends with status 127.
  result.started = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  int wstatus = 0;
  for (;;) {
    // A killed program leaves result.status as it was initialised, but what it wrote until then is
    // still read below.
    if ((options.give_up && options.give_up()) || Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) {
      result.status = st_exit_status(wstatus);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read after the wait has ended and before dir goes out of scope, which deletes both files.
  result.out = read_file(s.out);
  result.err = read_file(s.err);
  return result;
}

}  // namespace tolma_test
