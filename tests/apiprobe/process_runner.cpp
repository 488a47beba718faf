/*
 * Starts programs with fork and execve, sends their output to files in a temporary directory and
 * reads those files back. A single run to its end and a server kept for an object's lifetime share
 * the same spawn step, and both end in a wait that polls up to a deadline and then kills. Failures
 * come back as values: an error text with an empty socket name, or a status of -1. Output is read
 * once the process has ended, except for the ready file, which is polled while the server runs.
 */
#include "process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace apiprobe_test {

namespace {

std::string st_read_file(const std::string& path) {
  // A file that does not exist yet reads as an empty string, which the polling for the ready file
  // relies on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// argv/envp arrays that own their strings.
struct Strings {
  std::vector<std::string> items;
  // The pointers lead into items, so they hold only while this object lives and items is left
  // unchanged.
  std::vector<char*> pointers() {
    std::vector<char*> p;
    for (auto& s : items) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  }
};

Strings st_environment(const std::vector<std::pair<std::string, std::string>>& env) {
  Strings out;
  // Inherited TOLMA_ variables are dropped first, so the program sees just those the caller passes
  // in env.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TOLMA_", 6) != 0) out.items.emplace_back(*e);
  for (const auto& [name, value] : env) out.items.push_back(name + "=" + value);
  return out;
}

// Starts `binary`; its output goes to `out_path` (standard output) and
// `err_path` (standard error).
pid_t st_spawn(const std::string& binary, const std::vector<std::string>& args, Strings environment,
               const std::string& out_path, const std::string& err_path) {
  Strings argv;
  argv.items.push_back(binary);
  for (const auto& a : args) argv.items.push_back(a);
  // Both arrays are built before the fork, so the child has nothing to allocate between fork and
  // execve.
  std::vector<char*> argv_p = argv.pointers();
  std::vector<char*> env_p = environment.pointers();
  pid_t pid = fork();
  if (pid != 0) return pid;
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open("/dev/null", O_RDONLY);
  // _exit leaves without flushing stdio buffers copied from the parent, which would otherwise be
  // written twice.
  if (out < 0 || err < 0 || in < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  execve(binary.c_str(), argv_p.data(), env_p.data());
  _exit(127);
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the final name over the Xs, so this must be a writable array. On failure path_
  // stays empty.
  char tmpl[] = "/tmp/apiprobe_test.XXXXXX";
  if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      unlink((path_ + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(path_.c_str());
}

int wait_bounded(pid_t pid, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int wstatus = 0;
  for (;;) {
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught, so the blocking wait that follows only collects the ended child.
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  return -1;
}

Ssisim::Ssisim(const std::string& binary, const std::string& profile) {
  if (dir_.path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  const std::string ready = dir_.file("ready");
  pid_ = st_spawn(binary,
                  {"--profile", profile, "--socket", "0", "--no-event-log", "--ready-file", ready, "--trace",
                   dir_.file("trace")},
                  st_environment({}), dir_.file("ssisim.out"), dir_.file("ssisim.err"));
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string line = st_read_file(ready);
    const std::string prefix = "ssisim: ready on socket ";
    const auto at = line.find(prefix);
    const auto end = line.find('\n');
    // The newline shows that the line is complete. With "ssisim: ready on socket 50123" and a
    // newline, at is 0, the prefix has 24 characters and end is 29, which leaves the 5 characters
    // "50123".
    if (at != std::string::npos && end != std::string::npos) {
      socket_ = line.substr(at + prefix.size(), end - at - prefix.size());
      return;
    }
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      // The child has been collected and its pid may be reused, so the destructor must not signal
      // it.
      pid_ = -1;
      error_ = "ssisim ended early: " + st_read_file(dir_.file("ssisim.err"));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // pid_ stays set here, so the destructor still stops the process.
  error_ = "ssisim not ready in time";
}

Ssisim::~Ssisim() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // This runs before dir_ is destroyed, so the process has ended when its files are removed.
  wait_bounded(pid_, 5);
}

RunResult run_program(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int timeout_seconds) {
  TempDir dir;
  RunResult result;
  pid_t pid = st_spawn(binary, args, st_environment(env), dir.file("out"), dir.file("err"));
  if (pid < 0) return result;
  result.exit_status = wait_bounded(pid, timeout_seconds);
  result.out = st_read_file(dir.file("out"));
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace apiprobe_test
