// optlx as a program: the usage lines on a terminal, the user id its request
// carries, and whole runs against the simulated SSI. Every wait is bounded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "defs.h"
#include "fake_gateway.h"
#include "test_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 10000;

using Outcome = tolma_test::RunResult;
using tolma_test::TempDir;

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

// Runs a program (optlx unless `path` says otherwise) with its standard
// output collected. `stop_after` is called while the program runs; when it
// returns true, the program is killed afterwards.
Outcome st_run(const char* argv0, const std::vector<std::string>& args, std::function<bool()> stop_after,
               const char* path = OPTLX_PATH) {
  tolma_test::RunOptions options;
  options.argv0 = argv0;
  options.env.unset = {"TOLMA_PACKET_VERSION"};
  options.timeout_ms = kWaitMs;
  options.give_up = std::move(stop_after);
  return tolma_test::run_program(path, args, options);
}

Outcome st_run(const std::vector<std::string>& args) {
  return st_run("optlx", args, [] { return false; });
}

TEST(OptlxRun, UsageLinesOnlyOnATerminal) {
  TempDir dir;
  std::string conf = dir.write("conf", "type: tlx\n");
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
    EXPECT_EQ(tolma_test::wait_bounded(pid, kWaitMs), 1);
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
    std::string conf = dir.write("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gw.socket_name() + "\npool: 5\n");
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
       0,
       "\nN*mount error: STATUS_DRIVE_IN_USE\n"},
      {{"di", "1"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48 + 20, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_DRIVE);
         tolma_test::put_be16(m, 268, 1);
         m[272 + 2] = 1;  // drive 0,0,1,0, no volume
         tolma_test::put_be32(m, 272 + 16, STATUS_DRIVE_AVAILABLE);
         return m;
       },
       1,
       "\nY*E\n"},
      {{"di", "1"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_DRIVE);
         return m;
       },
       0,
       "\nN*query drive error: STATUS_SUCCESS\n"},
      {{"pi"},
       [](const Bytes& rq) {
         Bytes m = st_response(rq, 0x80, 48, STATUS_SUCCESS);
         tolma_test::put_be32(m, 264, TYPE_POOL);
         return m;
       },
       0,
       "\nN*query pool error: STATUS_SUCCESS\n"},
  };
  for (const auto& c : cases) {
    tolma_test::FakeGateway gw([&](const Bytes& rq) {
      Bytes ack = st_response(rq, 0x84, 44, STATUS_SUCCESS);
      tolma_test::put_be16(ack, 264, 77);
      return std::vector<Bytes>{ack, c.final_response(rq)};
    });
    ASSERT_TRUE(gw.ok());
    TempDir dir;
    std::vector<std::string> args = {dir.write("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + gw.socket_name() +
                                                           "\npool: 5\ndrive-id: 1: 0,0,1,0\n")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = st_run(args);
    EXPECT_EQ(o.status, c.status) << c.out;
    EXPECT_EQ(o.out, c.out);
  }
}

// The simulator binary of this build, or "" when it is not built.
std::string st_ssisim_path() {
  if (getenv("TOLMA_BUILD_DIR") == nullptr) return "";
  std::string bin = tolma_test::ssisim_binary();
  return tolma_test::program_built(bin) ? bin : "";
}

// Whether the profile list of `ssisim --help` (the "--profile" line, behind
// its last ':') names the library profile.
bool st_has_library_profile(const std::string& bin) {
  Outcome help = st_run(
      "ssisim", {"--help"}, [] { return false; }, bin.c_str());
  auto at = help.out.find("--profile");
  if (at == std::string::npos) return false;
  std::string line = help.out.substr(at, help.out.find('\n', at) - at);
  auto colon = line.rfind(':');
  return colon != std::string::npos && line.find("library", colon) != std::string::npos;
}

// A simulator started for one test and stopped at its end.
class OptlxSsisim : public ::testing::Test {
 protected:
  // Starts ssisim with the profile options; on success socket_ names its
  // SSI socket.
  void start(const std::string& bin, const std::vector<std::string>& profile) {
    tolma_test::SimOptions options;
    options.binary = bin;
    options.args = profile;
    options.args.push_back("--no-event-log");
    options.env.unset = {"TOLMA_PACKET_VERSION"};
    options.stop_grace_ms = 5000;
    sim_ = std::make_unique<tolma_test::SimProcess>(options);
    if (sim_->wait_ready(kWaitMs)) socket_ = sim_->socket();
    ASSERT_FALSE(socket_.empty()) << "ssisim did not get ready";
  }
  void TearDown() override { sim_.reset(); }

  TempDir dir_;
  std::unique_ptr<tolma_test::SimProcess> sim_;
  std::string socket_;
};

// Whole runs against the simulator's check profile, which answers every
// request with fixed values: it echoes the volume and drive of a mount and
// dismount, mounts scratch volume PB9999, reports a drive in use holding
// PB0300 and a pool of 62 volumes.
class OptlxCheckProfile : public OptlxSsisim {
 protected:
  void SetUp() override {
    std::string bin = st_ssisim_path();
    if (bin.empty()) GTEST_SKIP() << "ssisim is not built";
    start(bin, {"--profile", "check"});
  }
};

TEST_F(OptlxCheckProfile, EveryOperation) {
  std::string conf = dir_.write("conf", "type: tlx\nenv: TOLMA_SSI_SOCKET=" + socket_ +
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

// Runs against the simulator's stateful library, started from the example
// inventory: drives 0,0,10,1 and 0,0,10,2 empty, 0,0,10,0 holding VOL004,
// scratch pool 5 with three volumes (SCR001 first). Each run is one
// operation; the library keeps what the runs before it did. The run is
// repeated at every packet version: at version 4 the configuration names the
// SSI socket, at versions 3 and 2 it names the packet version and the socket
// comes from the caller's environment.
class OptlxLibrary : public OptlxSsisim, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    std::string bin = st_ssisim_path();
    if (bin.empty()) GTEST_SKIP() << "ssisim is not built";
    if (!st_has_library_profile(bin)) GTEST_SKIP() << "ssisim has no library profile";
    const char* source = getenv("TOLMA_SOURCE_DIR");
    std::string inventory = tolma_test::example_inventory();
    struct stat st;
    if (source == nullptr || stat(inventory.c_str(), &st) != 0) GTEST_SKIP() << "no example inventory";
    start(bin, {"--profile", "library", "--inventory", inventory});
  }

  // A configuration with drive numbers 1 to 4: two empty drives, the drive
  // holding VOL004, and a drive the library does not have.
  std::string conf(const std::string& name, int pool) {
    std::string env = GetParam() == 4 ? "TOLMA_SSI_SOCKET=" + socket_
                                      : "TOLMA_PACKET_VERSION=" + std::to_string(GetParam());
    return dir_.write(name, "type: tlx\nenv: " + env + "\npool: " + std::to_string(pool) +
                                "\ndrive-id: 1: 0,0,10,1\ndrive-id: 2: 0,0,10,2\ndrive-id: 3: 0,0,10,0\n"
                                "drive-id: 4: 1,0,10,0\n");
  }

  // At versions 3 and 2 the program inherits the socket from here; at 4 it
  // has only the configuration's entry to go by.
  Outcome optlx(const std::vector<std::string>& args) {
    if (GetParam() == 4)
      unsetenv("TOLMA_SSI_SOCKET");
    else
      setenv("TOLMA_SSI_SOCKET", socket_.c_str(), 1);
    return st_run(args);
  }
};

TEST_P(OptlxLibrary, RunsSeeTheLibraryChange) {
  std::string c = conf("conf", 5);
  std::string unknown_pool = conf("conf7", 7);
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } steps[] = {
      {{c, "di", "1"}, 1, "\nY*E\n"},
      {{c, "di", "3"}, 1, "\nY*F,VOL004\n"},
      {{c, "mt", "VOL001", "1"}, 1, "\nY*6:VOL001:0,0,10,1\n"},
      {{c, "di", "1"}, 1, "\nY*F,VOL001\n"},
      // The drive is busy now: a second mount is refused and changes nothing.
      {{c, "mt", "VOL002", "1"}, 0, "\nN*mount error: STATUS_DRIVE_IN_USE\n"},
      {{c, "di", "1"}, 1, "\nY*F,VOL001\n"},
      {{c, "mt", "VOL001", "2"}, 0, "\nN*mount error: STATUS_VOLUME_IN_DRIVE\n"},
      {{c, "mt", "NOSUCH", "2"}, 0, "\nN*mount error: STATUS_VOLUME_NOT_IN_LIBRARY\n"},
      {{c, "dt", "VOL001", "1"}, 1, "\nY*6:VOL001:0,0,10,1\n"},
      {{c, "di", "1"}, 1, "\nY*E\n"},
      {{c, "dt", "VOL001", "1"}, 0, "\nN*dismount error: STATUS_VOLUME_NOT_IN_DRIVE\n"},
      // The dismount is forced: naming another volume, it takes out the one
      // the drive holds and answers with that one.
      {{c, "dt", "VOL003", "3"}, 1, "\nY*6:VOL004:0,0,10,0\n"},
      {{c, "di", "3"}, 1, "\nY*E\n"},
      {{c, "pi"}, 1, "\nY*3\n"},
      {{c, "pt", "2"}, 1, "\nY*6:SCR001:0,0,10,2\n"},
      {{c, "pi"}, 1, "\nY*2\n"},
      {{c, "di", "2"}, 1, "\nY*F,SCR001\n"},
      {{c, "pt", "2"}, 0, "\nN*mount scratch error: STATUS_DRIVE_IN_USE\n"},
      {{c, "pi"}, 1, "\nY*2\n"},
      // What the library does not have is not reported as a drive or pool.
      {{c, "di", "4"}, 0, "\nN*query drive error: STATUS_DRIVE_NOT_IN_LIBRARY\n"},
      {{unknown_pool, "pi"}, 0, "\nN*query pool error: STATUS_POOL_NOT_FOUND\n"},
      {{unknown_pool, "pt", "1"}, 0, "\nN*mount scratch error: STATUS_POOL_NOT_FOUND\n"},
  };
  int n = 0;
  for (const auto& s : steps) {
    ++n;
    Outcome o = optlx(s.args);
    std::string what = "step " + std::to_string(n) + ": " + s.args[1] + (s.args.size() > 2 ? " " + s.args[2] : "");
    EXPECT_EQ(o.out, s.out) << what;
    EXPECT_EQ(o.status, s.status) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(PacketVersions, OptlxLibrary, ::testing::Values(4, 3, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return "V" + std::to_string(p.param); });

}  // namespace
