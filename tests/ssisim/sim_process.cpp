#include "sim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ssisim_test {

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point end) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

TempDir::TempDir() {
  char pattern[] = "/tmp/ssisim_test_XXXXXX";
  const char* made = mkdtemp(pattern);
  dir_ = made != nullptr ? made : "/tmp";
}

TempDir::~TempDir() {
  if (dir_ != "/tmp") {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string sim_binary() {
  const char* build = std::getenv("TOLMA_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/ssisim/ssisim";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

SimProcess::SimProcess(std::vector<std::string> args, bool raw, int fd_limit) {
  if (!raw) {
    args.insert(args.begin(), {"--socket", "0", "--ready-file", dir_.path("ready")});
  }
  std::vector<std::string> all{sim_binary()};
  all.insert(all.end(), args.begin(), args.end());
  std::string out = dir_.path("stdout"), err = dir_.path("stderr");
  pid_ = fork();
  if (pid_ == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    if (fd_limit > 0) {
      rlimit limit{static_cast<rlim_t>(fd_limit), static_cast<rlim_t>(fd_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

SimProcess::~SimProcess() { stop(); }

bool SimProcess::wait_ready() {
  Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    // The ready file, or the ready line on standard output when none was asked for.
    std::string line = read_file(dir_.path("ready"));
    if (line.empty()) {
      std::string out = read_file(dir_.path("stdout"));
      if (out.find('\n') != std::string::npos) line = out.substr(0, out.find('\n'));
    }
    if (!line.empty()) {
      port_ = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
      return port_ > 0;
    }
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int SimProcess::wait_exit(int timeout_ms) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      break;
    }
    if (Clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

int SimProcess::stop(int sig) {
  if (pid_ > 0) {
    kill(pid_, sig);
    if (wait_exit(10000) < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_exit(10000);
    }
  }
  return status_;
}

std::string SimProcess::output() const { return read_file(dir_.path("stdout")); }
std::string SimProcess::errors() const { return read_file(dir_.path("stderr")); }

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool send_to(int port, const Bytes& bytes) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  close(fd);
  return done == bytes.size();
}

ClientSocket::ClientSocket() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sin;
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 && listen(fd_, 5) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len) == 0)
    port_ = ntohs(sin.sin_port);
}

ClientSocket::~ClientSocket() {
  if (fd_ >= 0) close(fd_);
}

Bytes ClientSocket::receive(int timeout_ms) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, ms_left(end)) != 1) return {};
  int c = accept(fd_, nullptr, nullptr);
  if (c < 0) return {};
  Bytes out;
  uint8_t piece[4096];
  for (;;) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, ms_left(end)) != 1) break;
    ssize_t r = read(c, piece, sizeof piece);
    if (r <= 0) break;
    out.insert(out.end(), piece, piece + r);
    // The message is complete when its byte count is in.
    if (out.size() >= 4 && out.size() >= load_be32(out.data())) break;
  }
  close(c);
  return out;
}

std::vector<Bytes> ClientSocket::receive_until_final(int timeout_ms, std::size_t max) {
  std::vector<Bytes> out;
  while (out.size() < max) {
    Bytes m = receive(timeout_ms);
    if (m.empty()) break;
    out.push_back(m);
    if (is_final(m)) break;
  }
  return out;
}

uint8_t options_of(const Bytes& m) {
  return m.size() > 64 ? m[IPC_HEADER_SIZE + offsetof(MESSAGE_HEADER, message_options)] : 0;
}
int32_t version_of(const Bytes& m) {
  return m.size() >= 72 ? static_cast<int32_t>(load_be32(m.data() + 68)) : -1;
}
STATUS status_of(const Bytes& m) {
  return m.size() >= 228 ? static_cast<STATUS>(load_be32(m.data() + 224)) : static_cast<STATUS>(-1);
}
bool is_final(const Bytes& m) { return (options_of(m) & (ACKNOWLEDGE | INTERMEDIATE)) == 0; }

}  // namespace ssisim_test
