#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace hardening {

namespace {

volatile sig_atomic_t st_signals = 0;
void st_count_signal(int) { st_signals = st_signals + 1; }

void st_put_be32(Bytes& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

}  // namespace

long now_ms() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/tolma-hardening-XXXXXX";
  const char* made = mkdtemp(tmpl);
  dir_ = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir() {
  if (dir_ == "/tmp") return;
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

std::string gateway_binary() {
  const char* build = std::getenv("TOLMA_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/ssisim/ssisim";
}

bool gateway_available() { return access(gateway_binary().c_str(), X_OK) == 0; }

Gateway::Gateway(std::vector<std::string> options, int port, int delay_ms, int max_files) {
  std::string binary = gateway_binary();
  std::vector<std::string> args = {binary, "--socket", std::to_string(port), "--no-event-log", "--ready-file",
                                   dir_.path("ready")};
  args.insert(args.end(), options.begin(), options.end());
  std::string out = dir_.path("stdout");
  std::string err = dir_.path("stderr");
  pid_ = fork();
  if (pid_ == 0) {
    if (delay_ms > 0) usleep(static_cast<useconds_t>(delay_ms) * 1000);
    if (max_files > 0) {
      rlimit limit{static_cast<rlim_t>(max_files), static_cast<rlim_t>(max_files)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o >= 0) dup2(o, 1);
    if (e >= 0) dup2(e, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
}

Gateway::~Gateway() { stop(); }

bool Gateway::ready(int timeout_ms) {
  if (pid_ <= 0) return false;
  long until = now_ms() + timeout_ms;
  while (now_ms() < until) {
    std::ifstream in(dir_.path("ready"));
    std::string line;
    if (std::getline(in, line)) {
      int port = -1;
      if (std::sscanf(line.c_str(), "ssisim: ready on socket %d", &port) == 1 && port > 0) {
        port_ = port;
        return true;
      }
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Gateway::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  long until = now_ms() + 5000;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (now_ms() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  unlink(dir_.path("ready").c_str());
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string Gateway::file(const std::string& name) const {
  std::ifstream in(dir_.path(name));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Gateway::errors() const { return file("stderr"); }

int connect_loopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool write_all(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool send_message(int port, const Bytes& bytes) {
  int fd = connect_loopback(port);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  close(fd);
  return ok;
}

Bytes response_message(size_t size, uint16_t packet_id, int32_t command, uint8_t options, int32_t status,
                       long byte_count) {
  Bytes m(size, 0);
  st_put_be32(m, 0, static_cast<uint32_t>(byte_count < 0 ? static_cast<long>(size) : byte_count));
  if (m.size() >= 58) {
    m[56] = static_cast<uint8_t>(packet_id >> 8);
    m[57] = static_cast<uint8_t>(packet_id);
  }
  st_put_be32(m, 60, static_cast<uint32_t>(command));
  if (m.size() > 64) m[64] = options;
  st_put_be32(m, 68, 4);
  st_put_be32(m, 224, static_cast<uint32_t>(status));
  return m;
}

SignalTimer::SignalTimer(int ms, int signal) : signal_(signal) {
  struct sigaction sa {};
  sa.sa_handler = st_count_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the signal ends the blocking call
  sigaction(signal_, &sa, &old_);
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  if (signal_ == SIGALRM) setitimer(ITIMER_REAL, &t, nullptr);
}

SignalTimer::~SignalTimer() {
  itimerval off{};
  if (signal_ == SIGALRM) setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(signal_, &old_, nullptr);
}

int SignalTimer::count() { return st_signals; }

}  // namespace hardening
