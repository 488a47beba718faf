// The driver run whole, against the simulated SSI with its check profile.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apiprobe.h"
#include "cl_ipc.h"
#include "loopback.h"
#include "test_process.h"

namespace {

using tolma_test::lines_of;
using tolma_test::RunResult;
using tolma_test::SimProcess;

// Paths of the two programs, set by the build. Tests skip themselves when a binary they need is
// missing there.
const std::string kApiprobe = APIPROBE_BIN;
const std::string kSsisim = SSISIM_BIN;

// The headings of the 56 steps, in order.
const std::vector<std::string> kHeadings = {"set_accessid",
                                            "query_server",
                                            "query_acs",
                                            "query_cap",
                                            "query_clean",
                                            "query_drive",
                                            "query_lsm",
                                            "query_mixed_media_info",
                                            "query_mount",
                                            "query_mount_scratch",
                                            "query_pool",
                                            "query_port",
                                            "query_request",
                                            "query_scratch",
                                            "query_volume",
                                            "query_lock_drive",
                                            "query_lock_volume",
                                            "audit_server",
                                            "audit_acs",
                                            "audit_lsm",
                                            "audit_panel",
                                            "audit_subpanel",
                                            "clear_lock_drive",
                                            "clear_lock_volume",
                                            "cancel",
                                            "define_pool",
                                            "delete_pool",
                                            "dismount(force)",
                                            "eject",
                                            "enter",
                                            "idle",
                                            "start",
                                            "idle(force)",
                                            "start",
                                            "lock_drive",
                                            "lock_volume",
                                            "mount",
                                            "set_accessid",
                                            "mount_scratch",
                                            "set_cap",
                                            "set_clean",
                                            "set_scratch",
                                            "unlock_drive",
                                            "unlock_volume",
                                            "vary_drive",
                                            "vary_drive",
                                            "vary_port",
                                            "vary_port",
                                            "vary_cap",
                                            "vary_cap",
                                            "vary_lsm",
                                            "vary_lsm",
                                            "vary_acs",
                                            "vary_acs",
                                            "venter",
                                            "xeject"};

// Runs the driver with an environment of this one without any TOLMA_
// variable plus `env`; killed after `timeout_seconds`.
RunResult st_apiprobe(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                      int timeout_seconds) {
  // Settings starting with TOLMA_ in the caller's shell would change the driver's version, user or
  // server, so they are dropped and just the pairs in env are added, each as NAME=value. The limit
  // is converted to milliseconds, for example 60 to 60000.
  tolma_test::RunOptions options;
  options.env.drop_tolma = true;
  for (const auto& [name, value] : env) options.env.add.push_back(name + "=" + value);
  options.timeout_ms = timeout_seconds * 1000;
  return tolma_test::run_program(kApiprobe, args, options);
}

// The match is anchored at the first character. A line such as "\tapiprobe: Testing non- FORCED
// dismount." starts with a tab and is therefore not taken for the heading of a step.
bool st_is_heading(const std::string& line) { return line.rfind("apiprobe: Testing ", 0) == 0; }

// A line that reports a difference or a failed call.
bool st_is_failure(const std::string& line) {
  // The search respects case, so an upper-case status name like STATUS_IPC_FAILURE does not count
  // by itself; the lower-case wording around it does.
  for (const char* word : {"failure", "failed", "mismatch", "expecting", "Got "})
    if (line.find(word) != std::string::npos) return true;
  return false;
}

// Starts a simulator of its own for each test and hands its socket to the driver through the
// environment. A skip or a fatal failure in SetUp keeps the test body from running, so the bodies
// can rely on a server that is ready.
class ApiprobeAgainstCheckServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tolma_test::program_built(kSsisim) || !tolma_test::program_built(kApiprobe))
      GTEST_SKIP() << "ssisim or apiprobe not built";
    tolma_test::SimOptions options;
    options.binary = kSsisim;
    // The trace file goes into the test's temporary directory, so runs side by side do not share
    // one.
    options.args = {"--profile", "check", "--no-event-log", "--trace", trace_dir_.file("trace")};
    options.env.drop_tolma = true;
    options.stop_grace_ms = 5000;
    server_ = std::make_unique<SimProcess>(options);
    // The socket is known once the simulator is ready; an empty one afterwards means the start
    // failed, and its error output is shown.
    server_->wait_ready();
    ASSERT_FALSE(server_->socket().empty()) << "ssisim not ready: " << server_->errors();
  }
  // Runs the driver against this test's simulator. The packet version is passed in the environment
  // and not as an argument, so args holds nothing but the driver's own options.
  RunResult run(const std::vector<std::string>& args, int version, bool with_user = true) {
    std::vector<std::pair<std::string, std::string>> env = {{"TOLMA_SSI_SOCKET", server_->socket()},
                                                            {"TOLMA_PACKET_VERSION", std::to_string(version)}};
    if (with_user) env.emplace_back("TOLMA_USER_ID", "tester");
    return st_apiprobe(args, env, 60);
  }
  // Declared before server_ and therefore destroyed after it, so the directory outlives the
  // process object whose trace file lies in it.
  tolma_test::TempDir trace_dir_;
  std::unique_ptr<SimProcess> server_;
};

// A whole run in check mode, judged in three ways: the headings must match kHeadings in number and
// order, no line may report a difference, and the count of final responses must fit the requests
// sent.
TEST_F(ApiprobeAgainstCheckServer, CheckModeAtVersion4RunsEveryStepWithoutDifferences) {
  const RunResult r = run({"-c"}, 4);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u);
  // The output opens with an empty line, which is why the banner is the second line.
  EXPECT_EQ(lines[1], "Starting the VELDA API test driver:apiprobe with version 4 packets.");
  EXPECT_EQ(lines.back(), "\tCompleting the VELDA API test driver: apiprobe");

  std::vector<std::string> headings;
  for (const auto& line : lines)
    if (st_is_heading(line)) headings.push_back(line.substr(std::string("apiprobe: Testing ").size()));
  EXPECT_EQ(headings, kHeadings);

  for (const auto& line : lines) EXPECT_FALSE(st_is_failure(line)) << line;

  // Every request but the access settings reached its final response.
  int finals = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Counts lines from any call, whatever name stands before the colon. Of the 56 steps the two
    // set_accessid ones send nothing, which leaves 54, and the extra dismount makes 55.
    if (lines[i].find(": FINAL RESPONSE received.") != std::string::npos) ++finals;
  }
  // 54 steps send a request; dismount sends two.
  EXPECT_EQ(finals, 55);
  // The "Clearing" line follows the second access heading.
  const auto second = std::find(std::find(lines.begin(), lines.end(), "apiprobe: Testing set_accessid") + 1,
                                lines.end(), "apiprobe: Testing set_accessid");
  // Guards the dereference in the next line, which would otherwise read past the output if the
  // heading came just once.
  ASSERT_NE(second, lines.end());
  EXPECT_EQ(*(second + 1), "\tClearing the user id");
}

// Older packet versions: the media table query is unknown to such a server
// (its test ends silently, the notice line is for version 4 only), and the
// mount's BYPASS option does not exist, so its acknowledgement lacks it.
// Nothing else differs.
class ApiprobeOlderVersions : public ApiprobeAgainstCheckServer, public ::testing::WithParamInterface<int> {};

// Builds the expected output from a version 4 run by applying the known differences, then compares
// it line for line with the older run. A new line in the driver's output thus needs no change here
// unless it depends on the version.
TEST_P(ApiprobeOlderVersions, CheckModeShowsOnlyTheConversionDifferences) {
  // Both runs use the same simulator one after the other, so the second must get the same answers
  // as the first for the comparison to hold.
  const RunResult newest = run({"-c"}, 4);
  const RunResult older = run({"-c"}, GetParam());
  ASSERT_EQ(newest.status, 0);
  ASSERT_EQ(older.status, 0) << older.out;

  std::vector<std::string> expected;
  bool in_media = false;
  for (const auto& line : lines_of(newest.out)) {
    // Each heading sets the flag anew: it turns on at the media step and off again at the next
    // heading, so exactly one step's lines are dropped.
    if (st_is_heading(line)) in_media = line == "apiprobe: Testing query_mixed_media_info";
    // The heading itself is kept, because the older run prints it too.
    if (in_media && !st_is_heading(line)) continue;
    // The banner names the version and is rewritten; the continue keeps the version 4 wording from
    // being added as well.
    if (line.rfind("Starting the VELDA", 0) == 0) {
      expected.push_back("Starting the VELDA API test driver:apiprobe with version " + std::to_string(GetParam()) +
                         " packets.");
      continue;
    }
    expected.push_back(line);
    // The failure line is expected directly after the acknowledgement, where the driver compares
    // the message options.
    if (line == "\tc_mount: ACKNOWLEDGE RESPONSE received.")
      expected.push_back("\tc_mount: ACK RESPONSE message_options failure.");
  }
  // The media test leaves the empty line behind its heading.
  auto media = std::find(expected.begin(), expected.end(), "apiprobe: Testing query_mixed_media_info");
  ASSERT_NE(media, expected.end());
  // The skipped lines included the empty one that separates the media step from the next heading,
  // so one is put back.
  expected.insert(media + 1, "");
  EXPECT_EQ(lines_of(older.out), expected);
}

// Gives two tests, version 3 and version 2, each with a fresh simulator from SetUp.
INSTANTIATE_TEST_SUITE_P(PacketVersions, ApiprobeOlderVersions, ::testing::Values(3, 2));

// Without "-c" the driver prints the fields it receives. The test looks for selected lines and not
// for the full text, so their order and the lines between them are not checked here.
TEST_F(ApiprobeAgainstCheckServer, DisplayModeShowsTheFieldsOfEveryResponseKind) {
  const RunResult r = run({}, 4);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto lines = lines_of(r.out);
  // One representative line of every helper family.
  const char* const wanted[] = {
      "\tc_query_server: Msg Opts = <ACKNOWLEDGE|EXTENDED> (0x84)",
      "\tc_query_server: Version = <VERSION4> (4)",
      "\tc_query_server: type = none",
      "\tc_query_server: message_id = 1 ",
      "\tFinal Status: STATUS_SUCCESS",
      "\tc_query_server: state[0] is STATE_RUN",
      "\tc_query_server[0]: Request DISMOUNT - Current: 2, Pending: 3",
      "\tc_query_acs: acs[0] status = STATUS_SUCCESS",
      "\tc_query_acs: freecells[0] = 100",
      "\tc_query_cap: cap[0] cap_priority = PRIORITY_9",
      "\tc_query_cap: cap[0] cap_mode = CAP_MODE_AUTOMATIC",
      "\tc_query_cap: cap[0] cap_size = 100",
      "\tc_query_clean: home location[0]:  row is 3.",
      "\tc_query_clean: panel [0] is  2.",
      "\tc_query_clean: media type[0] is ANY_MEDIA_TYPE.",
      "\t     max use = 1000, current use = 9.",
      "\tc_query_drive: drive[0] has status of STATUS_DRIVE_IN_USE.",
      "\tc_query_drive: volume[0] has external label of PB0300.",
      "\tc_query_drive: drive type[0] is DRIVE_TYPE_4.",
      "\tc_query_lsm: lsm[0]: status is STATUS_CAP_AVAILABLE.",
      "\tc_query_mm_info: media type[1] is MEDIA_TYPE_ 4.",
      "\tc_query_mm_info: media_info name[1] - media_4.",
      "\tc_query_mm_info:     compatible drive[1] type - 3",
      "\tc_query_mm_info: drive type name[0] - drive_2.",
      "\tc_query_mm_info:     compatible media[1] - 4",
      "\tc_query_mount: volume[1] has external label of PB0401.",
      "\tc_query_mount_scratch: drive list for pool[0]:",
      "\tc_query_pool: attributes are OVERFLOW.",
      "\tc_query_pool: volume count is 62.",
      "\tc_query_port:  state[0] is STATE_OFFLINE_PENDING.",
      "\tc_query_request:  command[0] is DISMOUNT.",
      "\tc_query_scratch: media type[0] is MEDIA_TYPE_ 5.",
      "\tIntermediate Status: STATUS_SUCCESS",
      "\tc_query_lock_drive:     user id is  Vastrel.",
      "\tc_query_lock_volume:     locks pending are 9.",
      "\tc_dismount: lock_id = 0xa",
      "\tapiprobe: Testing non- FORCED dismount.",
      "\tc_eject: cap for the current volume - capid = (1,2,0)",
      "\tc_idle: Msg Opts = <FORCE|ACKNOWLEDGE|EXTENDED> (0x85)",
      "\tc_lock_drive: extended_options <WAIT> = 0x1",
      "\tc_lock_drive: deadlocked drive[0] has drive id of 4.",
      "\tc_lock_volume: deadlocked volume[0] has external label of PB1001.",
      "\tc_mount: Msg Opts = <ACKNOWLEDGE|READONLY|EXTENDED> (0x9c)",
      "\tc_mount: lock_id = 0x22b",
      "\tc_define_pool: pool[1] has status of STATUS_POOL_LOW_WATER.",
      "\tc_set_clean: max_use is 700.",
      "\tc_vary_acs: acs[0] status = STATUS_SUCCESS",
      "\tc_venter: cap requested is (0,0,0)",
      "\tc_venter: extended_options <VIRTUAL> = 0x4",
      "\tc_xeject: extended_options <RANGE> = 0x10",
      "\tc_xeject: cap for the current volume - capid = (-1,0,0)",
  };
  // Whole lines are compared, so odd spacing counts: the wanted message_id line ends in a blank,
  // and "MEDIA_TYPE_ 4." has one inside.
  for (const char* line : wanted) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  for (const auto& line : lines) EXPECT_FALSE(st_is_failure(line)) << line;

  // The check-only tests print their heading alone.
  for (const char* heading :
       {"apiprobe: Testing audit_acs", "apiprobe: Testing enter", "apiprobe: Testing mount_scratch"}) {
    // Comparing the full line keeps "mount_scratch" from matching the earlier
    // "query_mount_scratch" step.
    auto at = std::find(lines.begin(), lines.end(), heading);
    ASSERT_NE(at, lines.end()) << heading;
    // Both following lines have to exist before they are read: the empty line and then the heading
    // of the next step, for example idle after enter.
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ(*(at + 1), "");
    EXPECT_TRUE(st_is_heading(*(at + 2))) << heading;
  }
}

// The access test ends the program before any request when display mode
// has no usable user id; "-c" followed by another option is display mode.
TEST(ApiprobeAccessTest, DisplayModeWithoutUsableUserIdEndsAfterTheFirstHeading) {
  // No simulator is needed, since the driver is expected to end before it sends anything; the
  // check is for the driver alone.
  if (!tolma_test::program_built(kApiprobe)) GTEST_SKIP() << "apiprobe not built";
  // Everything printed before the error line. Version 4 appears although no version is set, so it
  // is the driver's default.
  const std::string banner =
      "\nStarting the VELDA API test driver:apiprobe with version 4 packets.\n"
      "\napiprobe: Testing set_accessid\n";
  // Arguments, extra environment and the one line that must end the output. The cases cover a
  // missing user id, "-c" with a second option, which falls back to display mode, and a
  // 65-character id that is refused for its length.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    const char* line;
  } const cases[] = {
      {{}, {}, "\tc_set_access: environment variable TOLMA_USER_ID not set\n"},
      {{"-c", "-x"}, {}, "\tc_set_access: environment variable TOLMA_USER_ID not set\n"},
      {{}, {{"TOLMA_USER_ID", std::string(65, 'u')}}, "\tc_set_access: user_id string is too long.\n"},
  };
  for (const Case& c : cases) {
    auto env = c.env;
    // Gives the driver a server address so that its absence cannot be what ends the run; nothing
    // is meant to be sent there.
    env.emplace_back("TOLMA_SSI_SOCKET", "1");
    const RunResult r = st_apiprobe(c.args, env, 30);
    EXPECT_EQ(r.status, 1) << c.line;
    // Comparing the complete output also proves that no second heading was printed, so no later
    // step began.
    EXPECT_EQ(r.out, banner + c.line);
  }
}

// A port on which nothing listens.
std::string st_unused_port() {
  // A result of 0 means that no port was found and is turned into an empty string, which the
  // caller checks before going on.
  int port = tolma_test::unused_loopback_port();
  return port == 0 ? std::string() : std::to_string(port);
}

// Run in a child of this test, so that the transmission retries can be
// shortened; the driver ends the child itself.
TEST(ApiprobeWithoutGateway, EndsWithTheSubmissionStatus) {
  const std::string port = st_unused_port();
  ASSERT_FALSE(port.empty());
  tolma_test::TempDir dir;
  const std::string out_path = dir.file("out");
  // Output still buffered at the fork would exist in both processes and could be written twice, so
  // it is flushed first.
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open("/dev/null", O_WRONLY);
    // The child leaves with _exit so that it does not run the exit handlers of the test program it
    // was copied from.
    if (out < 0 || err < 0) _exit(127);
    // From here on the driver's standard output goes to the file that the parent reads later, and
    // its errors are discarded.
    dup2(out, 1);
    dup2(err, 2);
    alarm(30);  // a hung child ends by itself
    // A variable of the client library in this process. It could not be set from outside if the
    // driver were started as a separate program, which is why apiprobe_main is called directly.
    cl_retry_wait = 0;
    setenv("TOLMA_SSI_SOCKET", port.c_str(), 1);
    // The child inherits the test's environment, so a version set there is removed and the driver
    // uses its default.
    unsetenv("TOLMA_PACKET_VERSION");
    // Arrays rather than literals, because argv takes pointers to writable characters.
    char name[] = "apiprobe", option[] = "-c";
    char* argv[] = {name, option, nullptr};
    // Reached when apiprobe_main returns instead of ending the process. The codes 100 and 101 then
    // show in the parent's check that it came back, and whether it returned 0.
    _exit(apiprobe::apiprobe_main(2, argv) == 0 ? 100 : 101);
  }
  // The limit of 40 seconds lies above the child's 30-second alarm, so a hung child is ended by
  // its alarm before the parent gives up.
  const int exit_status = tolma_test::wait_bounded(pid, 40000);
  EXPECT_EQ(exit_status, STATUS_IPC_FAILURE);
  // Opened after the child has ended, so the output is complete.
  FILE* f = std::fopen(out_path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  const auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 2u);
  // The failed submission must be the last thing printed: the driver stops at the first request it
  // cannot send and does not go on to the other steps.
  EXPECT_EQ(lines.back(), "\tc_query_server: acs_query_server() failed STATUS_IPC_FAILURE");
  // Shows that the access step was passed and that the failure belongs to the first step that
  // sends a request.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "apiprobe: Testing query_server"), lines.end());
}

}  // namespace
