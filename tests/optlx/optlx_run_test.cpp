// optlx as a program: the usage lines on a terminal, the user id its request
// carries, and whole runs against the simulated SSI. Every wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "defs.h"
#include "fake_gateway.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;

struct Outcome {
  int status = -1;  // exit status, -1 when it did not end by itself
  std::string out;
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/optlx_run_XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    for (const auto& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string p = path_ + "/" + name;
    std::ofstream(p) << text;
    files_.push_back(p);
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Reads fd until end of file (or a terminal's EIO) or the deadline.
void st_drain(int fd, std::string& out, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<size_t>(n));
  }
}

// Waits for pid until the deadline, then kills it.
int st_reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

[[noreturn]] void st_exec(const char* path, const char* argv0, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(argv0));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  unsetenv("TOLMA_PACKET_VERSION");
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDERR_FILENO);  // the library's own log lines
  execv(path, argv.data());
  _exit(127);
}

// Runs optlx with its standard output on a pipe. When `stop_after` is set,
// it is called while the program runs and the program is killed afterwards.
template <typename Fn>
Outcome st_run(const char* argv0, const std::vector<std::string>& args, Fn stop_after) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    st_exec(OPTLX_PATH, argv0, args);
  }
  close(fds[1]);
  Outcome o;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  if (stop_after()) {
    kill(pid, SIGKILL);
  }
  st_drain(fds[0], o.out, deadline);
  close(fds[0]);
  o.status = st_reap(pid, deadline);
  return o;
}

Outcome st_run(const std::vector<std::string>& args) {
  return st_run("optlx", args, [] { return false; });
}

TEST(OptlxRun, UsageLinesOnlyOnATerminal) {
  TempDir dir;
  std::string conf = dir.file("conf", "type: tlx\n");
  const std::string usage =
      "usage: optlx Conf-File  mt  Vol-Id Drive-No  *Mount*\r\n"
      "usage: optlx Conf-File  dt  Vol-Id Drive-No  *Dismount*\r\n"
      "usage: optlx Conf-File  di  Drive-No         *DriveInfo*\r\n"
      "usage: optlx Conf-File  pt  Drive-No         *MountPool*\r\n"
      "usage: optlx Conf-File  pi                   *PoolInfo*\r\n";
  const std::vector<std::string> calls[] = {{conf}, {conf, "di", "0"}};
  for (const auto& args : calls) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) st_exec(OPTLX_PATH, "optlx", args);
    std::string out;
    auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    st_drain(master, out, deadline);
    close(master);
    EXPECT_EQ(st_reap(pid, deadline), 1);
    EXPECT_EQ(out, usage + "N*Invalid call\r\n") << args.size();

    Outcome piped = st_run(args);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "N*Invalid call\n");
  }
}

// The request reaches the gateway named by the configuration's environment
// entry, and carries the user id "apiprobe" only when the program was
// started under the name "nolt".
TEST(OptlxRun, UserIdOfTheRequest) {
  struct {
    const char* argv0;
    std::string user_id;
  } cases[] = {{"nolt", "apiprobe"}, {"/usr/local/bin/nolt", ""}, {"optlx", ""}};
  for (const auto& c : cases) {
    tolma_test::FakeGateway gw;
    ASSERT_TRUE(gw.ok());
    TempDir dir;
    std::string conf =
        dir.file("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gw.socket_name() + "\npool: 5\n");
    Outcome o = st_run(c.argv0, {conf, "pi"}, [&] { return gw.wait_for_messages(1, kWaitMs); });
    ASSERT_EQ(gw.message_count(), 1u) << c.argv0 << ": " << o.out;
    tolma_test::Bytes m = gw.message(0);
    ASSERT_GE(m.size(), 224u);
    EXPECT_EQ(tolma_test::get_be32(m, 60), static_cast<uint32_t>(COMMAND_QUERY));
    // user_id: 64 bytes at packet offset 78, NUL-filled behind the text.
    std::string user(reinterpret_cast<const char*>(m.data()) + 78, 64);
    std::string expect = c.user_id + std::string(64 - c.user_id.size(), '\0');
    EXPECT_EQ(user, expect) << c.argv0;
  }
}

// Responses as the gateway delivers them: IPC header, message header with
// the request's packet_id and command, version 4, then the body.
tolma_test::Bytes st_response(const tolma_test::Bytes& request, uint8_t options, size_t body_size, STATUS status) {
  tolma_test::Bytes m = tolma_test::make_message(224 + body_size);
  m[56] = request.size() > 57 ? request[56] : 0;
  m[57] = request.size() > 57 ? request[57] : 0;
  tolma_test::put_be32(m, 60, tolma_test::get_be32(request, 60));
  m[64] = options;
  tolma_test::put_be32(m, 68, 4);
  tolma_test::put_be32(m, 224, static_cast<uint32_t>(status));
  return m;
}

// Answers that only a scripted gateway gives: a refused mount, an empty
// drive, and queries that succeed without naming what was asked for.
TEST(OptlxRun, AnswersThroughTheClientLibrary) {
  using tolma_test::Bytes;
  struct {
    std::vector<std::string> args;
    std::function<Bytes(const Bytes&)> final_response;
    int status;
    std::string out;
  } cases[] = {
      {{"mt", "VOL001", "1"},
       [](const Bytes& rq) { return st_response(rq, 0x80, 52, STATUS_DRIVE_IN_USE); },
       0, "\nN*mount error: STATUS_DRIVE_IN_USE\n"},
      {{"di", "1"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48 + 20, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_DRIVE);
         tolma_test::put_be16(m, 268, 1);
         m[272 + 2] = 1;  // drive 0,0,1,0, no volume
         tolma_test::put_be32(m, 272 + 16, STATUS_DRIVE_AVAILABLE);
         return m;
       },
       1, "\nY*E\n"},
      {{"di", "1"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_DRIVE);
         return m;
       },
       0, "\nN*query drive error: STATUS_SUCCESS\n"},
      {{"pi"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_POOL);
         return m;
       },
       0, "\nN*query pool error: STATUS_SUCCESS\n"},
  };
  for (const auto& c : cases) {
    tolma_test::FakeGateway gw([&](const Bytes& rq) {
      Bytes ack = st_response(rq, 0x84, 44, STATUS_SUCCESS);
      tolma_test::put_be16(ack, 264, 77);
      return std::vector<Bytes>{ack, c.final_response(rq)};
    });
    ASSERT_TRUE(gw.ok());
    TempDir dir;
    std::vector<std::string> args = {dir.file("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gw.socket_name() +
                                                          "\npool: 5\ndrive-id: 1: 0,0,1,0\n")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = st_run(args);
    EXPECT_EQ(o.status, c.status) << c.out;
    EXPECT_EQ(o.out, c.out);
  }
}

// Whole runs against the simulator's check profile, which answers every
// request with fixed values: it echoes the volume and drive of a mount and
// dismount, mounts scratch volume PB9999, reports a drive in use holding
// PB0300 and a pool of 62 volumes.
class OptlxSsisim : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = getenv("TOLMA_BUILD_DIR");
    std::string bin = std::string(build ? build : "") + "/ssisim/ssisim";
    struct stat st;
    if (build == nullptr || stat(bin.c_str(), &st) != 0) GTEST_SKIP() << "ssisim is not built";
    ready_ = dir_.path() + "/ready";
    pid_ = fork();
    if (pid_ == 0) {
      st_exec(bin.c_str(), "ssisim",
              {"--profile", "check", "--socket", "0", "--no-event-log", "--ready-file", ready_});
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < deadline) {
      std::ifstream f(ready_);
      std::string line;
      if (std::getline(f, line)) {
        auto at = line.rfind(' ');
        if (line.find("ready on socket") != std::string::npos && at != std::string::npos) {
          socket_ = line.substr(at + 1);
          break;
        }
      }
      usleep(20000);
    }
    ASSERT_FALSE(socket_.empty()) << "ssisim did not get ready";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      st_reap(pid_, Clock::now() + std::chrono::seconds(5));
    }
    unlink(ready_.c_str());
  }

  TempDir dir_;
  std::string ready_;
  std::string socket_;
  pid_t pid_ = -1;
};

TEST_F(OptlxSsisim, EveryOperation) {
  std::string conf = dir_.file("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + socket_ +
                                           "\npool: 5\ndrive-id: 1: 0,0,1,0\ndrive-id: 2: 0, 1, 2, 3\n");
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{conf, "mt", "VOL001", "1"}, "\nY*6:VOL001:0,0,1,0\n"},
      {{conf, "dt", "VOL9", "2"}, "\nY*4:VOL9:0,1,2,3\n"},
      {{conf, "pt", "2"}, "\nY*6:PB9999:0,1,2,3\n"},
      {{conf, "di", "1"}, "\nY*F,PB0300\n"},
      {{conf, "pi"}, "\nY*62\n"},
  };
  for (const auto& c : cases) {
    Outcome o = st_run(c.args);
    EXPECT_EQ(o.status, 1) << c.args[1];
    EXPECT_EQ(o.out, c.out) << c.args[1];
  }
}

}  // namespace
