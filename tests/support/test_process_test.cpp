// The child processes of the test support: exit status, collected output,
// environment and input, the bounds on runs, and the ready line of the
// simulator (played by a shell, so that only the launcher is under test).
#include "test_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>

namespace {

using tolma_test::RunOptions;
using tolma_test::RunResult;
using tolma_test::SimOptions;
using tolma_test::SimProcess;

TEST(RunProgram, StatusOutputEnvironmentAndInput) {
  setenv("TOLMA_TEST_PROCESS_A", "a", 1);
  setenv("TEST_PROCESS_B", "b", 1);
  tolma_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string input = dir.write("in", "line one\nline two\n");
  const std::string flag = dir.file("flag");
  struct {
    const char* script;
    RunOptions options;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"echo out; echo err >&2; exit 3", {}, 3, "out\n", "err\n"},
      {"echo \"$TOLMA_TEST_PROCESS_A,$TEST_PROCESS_B,$EXTRA\"",
       {"", {false, {}, {"EXTRA=x"}}, "", 60000, {}},
       0,
       "a,b,x\n",
       ""},
      {"env | grep -c '^TEST_PROCESS_B='; echo $TEST_PROCESS_B",
       {"", {false, {}, {"TEST_PROCESS_B=c"}}, "", 60000, {}},
       0,
       "1\nc\n",
       ""},
      {"echo \"$TOLMA_TEST_PROCESS_A,$TEST_PROCESS_B\"",
       {"", {true, {"TEST_PROCESS_B"}, {}}, "", 60000, {}},
       0,
       ",\n",
       ""},
      {"cat", {}, 0, "", ""},  // standard input is /dev/null
      {"cat", {"", {}, input, 60000, {}}, 0, "line one\nline two\n", ""},
      {"echo $0", {"named", {}, "", 60000, {}}, 0, "named\n", ""},
      {"kill -TERM $$", {}, -1, "", ""},
      // Killed at its time limit, or as soon as the caller gives up on it ($0 names the flag file).
      {"exec sleep 30", {"", {}, "", 200, {}}, -1, "", ""},
      {"echo before; : > \"$0\"; exec sleep 30",
       {flag, {}, "", 60000, [&] { return tolma_test::program_built(flag); }},
       -1,
       "before\n",
       ""},
  };
  for (const auto& c : cases) {
    RunResult r = tolma_test::run_program("/bin/sh", {"-c", c.script}, c.options);
    EXPECT_TRUE(r.started) << c.script;
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
  EXPECT_EQ(tolma_test::run_program(dir.file("missing"), {}).status, 127);
  EXPECT_FALSE(tolma_test::program_built(dir.file("missing")));
  EXPECT_FALSE(tolma_test::program_built(""));
  EXPECT_TRUE(tolma_test::program_built("/bin/sh"));
}

SimOptions st_shell(const char* script) {
  SimOptions options;
  options.binary = "/bin/sh";
  options.args = {"-c", script};
  options.raw = true;
  return options;
}

TEST(SimProcessLauncher, ReadyLineStopAndEarlyEnd) {
  {
    SimProcess sim(st_shell("echo 'ssisim: ready on socket 4242'; exec sleep 30"));
    ASSERT_TRUE(sim.wait_ready());
    EXPECT_EQ(sim.port(), 4242);
    EXPECT_EQ(sim.socket(), "4242");
    EXPECT_GT(sim.pid(), 0);
    EXPECT_TRUE(sim.alive());
    EXPECT_EQ(sim.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_FALSE(sim.alive());
  }
  {
    // A ready line still being written does not count.
    SimProcess sim(st_shell("printf 'ssisim: ready on socket 42'; exec sleep 30"));
    EXPECT_FALSE(sim.wait_ready(300));
    EXPECT_EQ(sim.socket(), "");
    EXPECT_EQ(sim.wait_exit(10), -1);
  }
  {
    SimProcess sim(st_shell("echo refused >&2; exit 2"));
    EXPECT_FALSE(sim.wait_ready());
    EXPECT_EQ(sim.wait_exit(10000), 2);
    EXPECT_EQ(sim.errors(), "refused\n");
  }
  {
    // Not raw: --socket 0 and the ready file come first, the program writes the file.
    tolma_test::TempDir dir;
    SimOptions options;
    options.binary = dir.write("sim",
                               "#!/bin/sh\necho \"$1 $2 $3 $5\" > \"$4.args\"\n"
                               "echo 'ssisim: ready on socket 7' > \"$4\"\nexec sleep 30\n");
    ASSERT_EQ(chmod(options.binary.c_str(), 0700), 0);
    options.args = {"--trace"};
    SimProcess sim(options);
    ASSERT_TRUE(sim.wait_ready());
    EXPECT_EQ(sim.port(), 7);
    EXPECT_EQ(sim.output(), "");
    EXPECT_EQ(tolma_test::read_file(sim.dir().file("ready.args")), "--socket 0 --ready-file --trace\n");
  }
}

TEST(SimProcessLauncher, DelayedStart) {
  {
    // Still waiting to start: not ready, alive, and stopped like a running one.
    SimOptions options = st_shell("echo 'ssisim: ready on socket 4243'; exec sleep 30");
    options.start_delay_ms = 600000;
    SimProcess sim(options);
    EXPECT_FALSE(sim.wait_ready(200));
    EXPECT_TRUE(sim.alive());
    EXPECT_EQ(sim.output(), "");
    EXPECT_EQ(sim.stop(SIGTERM), 128 + SIGTERM);
  }
  {
    SimOptions options = st_shell("echo 'ssisim: ready on socket 4244'; exec sleep 30");
    options.start_delay_ms = 100;
    SimProcess sim(options);
    ASSERT_TRUE(sim.wait_ready());
    EXPECT_EQ(sim.port(), 4244);
  }
}

// Whether `pid` has ended (gone, or a zombie that nobody has reaped yet).
bool st_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::string stat = tolma_test::read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A test process that dies without running a destructor (a crash) takes the
// programs it started with it.
TEST(SimProcessLauncher, ProgramsEndWithACrashedTest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(fds[0]);
    SimProcess sim(st_shell("echo 'ssisim: ready on socket 4245'; exec sleep 30"));
    pid_t started = sim.wait_ready() ? sim.pid() : -1;
    if (write(fds[1], &started, sizeof started) != static_cast<ssize_t>(sizeof started)) _exit(1);
    raise(SIGKILL);
  }
  close(fds[1]);
  pid_t sim_pid = -1;
  ssize_t got = read(fds[0], &sim_pid, sizeof sim_pid);
  close(fds[0]);
  EXPECT_EQ(tolma_test::wait_bounded(test, 10000), -1);  // ended by its signal
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof sim_pid));
  ASSERT_GT(sim_pid, 0);
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = st_ended(sim_pid);
    if (!ended) usleep(10000);
  }
  EXPECT_TRUE(ended);
  if (!ended) kill(sim_pid, SIGKILL);
}

}  // namespace
