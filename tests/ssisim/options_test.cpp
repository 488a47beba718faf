// ssisim's command line: both forms of option values, the messages for bad
// values and the warnings for options that the chosen profile does not use.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Each test hands a command line to `parse` and compares the outcome: the flag, the filled options
// and the error text come back together, so one value serves both the accepted and the rejected
// lines. Warnings travel inside the options and leave the parse successful. The fixture clears
// TOLMA_SSI_SOCKET before each of its tests, since the parser also takes the socket from there.
// The last test does without the fixture: it narrows the CPU affinity for a moment and puts it
// back.
struct Parsed {
  bool ok = false;
  ssisim::Options options;
  std::string error;
};

// Takes the arguments by value because argv needs writable strings. The program name goes in
// before any pointer is taken, as an insertion moves the strings. As in main, argv ends with a
// null that argc does not count: {"--socket", "0"} gives argc 3 and four pointers.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ssisim");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.ok = ssisim::parse_options(static_cast<int>(args.size()), argv.data(), p.options, p.error);
  return p;
}

class SsisimOptions : public ::testing::Test {
 protected:
  // A socket set in the shell that starts the tests would otherwise reach every line without
  // --socket.
  void SetUp() override { unsetenv("TOLMA_SSI_SOCKET"); }
};

TEST_F(SsisimOptions, ValuesTakeEitherFormAndEveryOptionKeepsItsMeaning) {
  Parsed p = parse({"--socket=0",
                    "--event-log-socket",
                    "0",
                    "--profile=library",
                    "--inventory",
                    "inv.txt",
                    "--state=state.db",
                    "--trace",
                    "t.log",
                    "--ready-file=r",
                    "--event-log",
                    "e.log",
                    "--read-timeout=7",
                    "--delay",
                    "MOUNT=1.5",
                    "--fail=DISMOUNT=STATUS_DRIVE_IN_USE:2",
                    "--threads",
                    "3",
                    "--http=0",
                    "--token-file",
                    "tok"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.server.ssi_socket, "0");
  EXPECT_EQ(p.options.server.event_log_socket, "0");
  EXPECT_TRUE(p.options.server.event_log);
  EXPECT_EQ(p.options.library.inventory_path, "inv.txt");
  EXPECT_EQ(p.options.library.state_path, "state.db");
  EXPECT_EQ(p.options.server.trace_file, "t.log");
  EXPECT_EQ(p.options.ready_file, "r");
  EXPECT_EQ(p.options.server.event_log_file, "e.log");
  // Given in seconds, kept in milliseconds: 7 becomes 7000.
  EXPECT_EQ(p.options.server.read_timeout_ms, 7000);
  EXPECT_EQ(p.options.server.threads, 3);
  EXPECT_EQ(p.options.http_port, 0);
  EXPECT_EQ(p.options.token_file, "tok");
  ASSERT_EQ(p.options.library.delays.size(), 1u);
  // A fraction of a second is kept: 1.5 becomes 1500.
  EXPECT_EQ(p.options.library.delays[0].duration.count(), 1500);
  ASSERT_EQ(p.options.library.failures.size(), 1u);
  // The number behind the colon, here the 2 of STATUS_DRIVE_IN_USE:2.
  EXPECT_EQ(p.options.library.failures[0].count, 2);
  // --http=0 is enough for the token file to count as used: port 0 still asks for the status
  // server.
  EXPECT_TRUE(p.options.warnings.empty());

  Parsed flags = parse({"--no-event-log", "--version"});
  ASSERT_TRUE(flags.ok) << flags.error;
  EXPECT_FALSE(flags.options.server.event_log);
  EXPECT_TRUE(flags.options.version);
  // Without --threads: the cores, 4 to 8.
  EXPECT_EQ(flags.options.server.threads, ssisim::default_thread_count());
  // The comparison above would also pass if the function itself left its range, so the limits are
  // checked apart.
  EXPECT_GE(flags.options.server.threads, 4);
  EXPECT_LE(flags.options.server.threads, 8);
  EXPECT_NE(ssisim::version_text().find("ssisim "), std::string::npos);
  EXPECT_EQ(ssisim::version_text().back(), '\n');
}

TEST_F(SsisimOptions, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The numbers sit at the limits: 65536 is the first port too high, 0 and 65 lie just outside 1
  // to 64, and 123456789012345 has 15 digits, so its length is reported and not its range. --event
  // begins both --event-log and --event-log-socket, hence ambiguous.
  const std::vector<Case> cases = {
      {{"--socket", "99999"}, "invalid SSI socket name \"99999\": a port above 65535"},
      {{"--socket=65536"}, "a port above 65535"},
      {{"--socket", "123456789012345"}, "longer than 14 digits"},
      {{"--socket", "50x04"}, "not a decimal port number"},
      {{"--socket="}, "invalid SSI socket name \"\": empty"},
      {{"--event-log-socket", "70000"}, "invalid event-log socket name \"70000\": a port above 65535"},
      {{"--trace"}, "option --trace needs a value"},
      {{"--no-event-log=yes"}, "option --no-event-log takes no value"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"--event"}, "ambiguous option --event"},
      {{"stray"}, "unexpected argument \"stray\""},
      {{"--profile", "nosuch"}, "unknown profile \"nosuch\""},
      {{"--read-timeout", "0"}, "1 to 3600 seconds"},
      {{"--threads", "0"}, "invalid --threads \"0\": 1 to 64"},
      {{"--threads=65"}, "1 to 64"},
      {{"--threads", "two"}, "1 to 64"},
      {{"--delay", "MOUNT"}, "invalid --delay \"MOUNT\""},
      {{"--fail", "MOUNT=NO_SUCH_STATUS"}, "invalid --fail"},
      {{"--token-file="}, "invalid --token-file \"\": a file name"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    // A message in the table may be just a part of the error text, so it is searched for, not
    // compared.
    EXPECT_NE(p.error.find(c.message), std::string::npos) << c.args[0] << ": " << p.error;
  }
  // The event logger's socket is not checked when there is no event logger.
  EXPECT_TRUE(parse({"--no-event-log", "--event-log-socket", "70000"}).ok);
}

TEST_F(SsisimOptions, SocketFromTheEnvironmentIsNamedWhenInvalid) {
  setenv("TOLMA_SSI_SOCKET", "99999", 1);
  Parsed p = parse({});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.error, "invalid SSI socket name \"99999\" (from TOLMA_SSI_SOCKET): a port above 65535");
  // The variable still holds 99999 here, so an overridden value is not even checked.
  EXPECT_TRUE(parse({"--socket", "0"}).ok);  // the option wins over the environment
  unsetenv("TOLMA_SSI_SOCKET");
}

TEST_F(SsisimOptions, LibraryOptionsWithAnotherProfileAreWarnedAbout) {
  Parsed p = parse({"--profile", "check", "--inventory", "inv.txt", "--state", "s.db", "--delay", "MOUNT=1"});
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.options.warnings.size(), 3u);
  EXPECT_EQ(p.options.warnings[0], "--inventory is not used: only the library profile reads it, not \"check\"");
  EXPECT_NE(p.options.warnings[1].find("--state is not used"), std::string::npos);
  EXPECT_NE(p.options.warnings[2].find("--delay is not used"), std::string::npos);
  // Without --profile the same options are in use, so the default profile is one that reads them.
  EXPECT_TRUE(parse({"--inventory", "inv.txt", "--state", "s.db"}).options.warnings.empty());
}

TEST_F(SsisimOptions, ATokenFileWithoutTheStatusServerIsWarnedAbout) {
  Parsed p = parse({"--token-file", "tok"});
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.options.warnings.size(), 1u);
  EXPECT_EQ(p.options.warnings[0], "--token-file is not used: only the status server (--http) has a token");
}

}  // namespace

// The default counts the cores the process may run on: pinned to one or two
// of a larger machine's, it is that of a small machine.
TEST(SsisimThreads, TheDefaultCountsTheCoresTheProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  // A local cpu_set_t starts with arbitrary bits, so it is emptied before one is set.
  CPU_ZERO(&one);
  // Takes the first CPU the process is allowed, as CPU 0 may be outside its set and pinning to it
  // would then fail.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Measured while pinned but compared after the mask is restored, so later tests get all their
  // cores back.
  const int pinned = ssisim::default_thread_count();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 4);
  // For example, 2 cores give 4, 6 give 6 and 32 give 8.
  EXPECT_EQ(ssisim::default_thread_count(), std::clamp(CPU_COUNT(&all), 4, 8));
}
